/*
 * TfrmMain builds all its widgets once in the constructor, and the update run then drives it only
 * through the UpdateView calls for status text, progress and file rows. The stop button and the
 * window's own closing are forwarded to the run given by setRun. Until setRun is called, a click
 * on stop does nothing and a close is accepted. Row pictures are made once and shared by every
 * row.
 */
#include "updater/mainfrm.h"

#include "updater/texts.h"
#include "updater/updaterun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace tandrel::updater {
namespace {

// Maps a picture number to a standard icon of the current style; any number other than the
// downloading, done and failed ones gets the plain file icon.
QIcon rowPicture(int picture)
{
    QStyle* style = QApplication::style();
    switch (picture) {
    case PictureDownloading:
        return style->standardIcon(QStyle::SP_ArrowDown);
    case PictureDone:
        return style->standardIcon(QStyle::SP_DialogApplyButton);
    case PictureFailed:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    default:
        return style->standardIcon(QStyle::SP_FileIcon);
    }
}

// Keeps a 64-bit count within the range a progress bar takes: 3000000000 becomes 2147483647, and
// -5 becomes 0.
int clampToInt(qint64 v)
{
    return int(std::clamp<qint64>(v, 0, std::numeric_limits<int>::max()));
}

} // namespace

QIcon TfrmMain::programIcon()
{
    QIcon icon;
    // Each size loads its own resource, so size 32 reads ":/updater/32x32/apps/tandrel.png"; QIcon
    // then picks the nearest size for each use.
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256 })
        icon.addFile(QStringLiteral(":/updater/%1x%1/apps/tandrel.png").arg(size), QSize(size, size));
    return icon;
}

TfrmMain::TfrmMain(QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmMain"));
    // Made once: every row shows one of these, shared, so a list of many thousand files costs
    // its texts only, not a set of pixmaps per row.
    for (int p = 0; p < kPictures; ++p)
        m_pictures[p] = rowPicture(p);
    setWindowTitle(texts::caption);
    setWindowIcon(programIcon());
    stxt1 = new QLabel(texts::hint, this);
    stxt1->setObjectName(QStringLiteral("stxt1"));
    QFont bold = stxt1->font();
    bold.setBold(true);
    stxt1->setFont(bold);
    stxt2 = new QLabel(this);
    stxt2->setObjectName(QStringLiteral("stxt2"));
    stxt2->setWordWrap(true);
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHeaderLabels({ QStringLiteral("文件名"), QStringLiteral("大小"), QStringLiteral("完成数"),
        QStringLiteral("百分比"), QStringLiteral("状态") });
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->header()->setStretchLastSection(true);
    ListView1->setColumnWidth(ColumnName, 160);
    Label2 = new QLabel(texts::progressLabel, this);
    Label2->setObjectName(QStringLiteral("Label2"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_BrowserStop), texts::stopButton, this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stxt1);
    layout->addWidget(stxt2);
    layout->addWidget(ListView1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Label2);
    bottom->addWidget(ProgressBar1, 1);
    bottom->addWidget(BitBtn1);
    layout->addLayout(bottom);
    // What a screen reader says of each control, and the control's own name for scripts.
    ListView1->setAccessibleName(QStringLiteral("升级文件"));
    ProgressBar1->setAccessibleName(texts::progressLabel);
    BitBtn1->setAccessibleName(texts::stopButton);
    for (QWidget* control : std::initializer_list<QWidget*> { ListView1, ProgressBar1, BitBtn1 })
        control->setAccessibleDescription(control->objectName());
    // Minimise and close only: a fixed size, so that no window manager offers to maximise it.
    setFixedSize(560, 360);

    // m_run is read at click time, so a click before setRun, or after it is set to null, is
    // ignored.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (m_run)
            m_run->StopUpdate();
    });
}

void TfrmMain::setRun(UpdateRun* run)
{
    m_run = run;
}

void TfrmMain::showStatus(const QString& text, StatusColor color)
{
    stxt2->setText(text);
    switch (color) {
    case StatusColor::Red:
        stxt2->setStyleSheet(QStringLiteral("color: red;"));
        break;
    case StatusColor::Blue:
        stxt2->setStyleSheet(QStringLiteral("color: blue;"));
        break;
    case StatusColor::Normal:
        stxt2->setStyleSheet(QString());
        break;
    }
}

void TfrmMain::showProgress(qint64 maximum, qint64 position)
{
    // A maximum of 0 would turn the bar into a busy indicator: an empty bar instead.
    const int max = qMax(1, clampToInt(maximum));
    ProgressBar1->setMaximum(max);
    // The position is capped at the maximum: with a maximum of 100, a position of 150 shows a full
    // bar.
    ProgressBar1->setValue(qMin(clampToInt(position), max));
}

void TfrmMain::showRow(int row, const QStringList& cells, int picture)
{
    // Rows are created on demand: showRow(5) on an empty list adds six rows, and the ones between
    // stay blank until they are shown.
    while (ListView1->topLevelItemCount() <= row)
        ListView1->addTopLevelItem(new QTreeWidgetItem(ListView1));
    QTreeWidgetItem* item = ListView1->topLevelItem(row);
    // Cells past the last column are dropped, and a shorter list leaves the remaining columns as
    // they were.
    for (int c = 0; c < cells.size() && c < ColumnCount; ++c)
        item->setText(c, cells.at(c));
    // An out-of-range picture shows the waiting icon, but the number as given is still stored
    // under UserRole.
    item->setIcon(ColumnName, m_pictures[picture >= 0 && picture < kPictures ? picture : PictureWaiting]);
    item->setData(ColumnName, Qt::UserRole, picture);
}

void TfrmMain::setStopEnabled(bool enabled)
{
    BitBtn1->setEnabled(enabled);
}

void TfrmMain::closeWindow()
{
    close();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Centring happens on the first show only, so a window shown again keeps wherever it was
    // moved.
    if (m_centred)
        return;
    m_centred = true;
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Files are being moved into place: the window stays until that has ended.
    if (m_run && !m_run->windowClosing()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace tandrel::updater
