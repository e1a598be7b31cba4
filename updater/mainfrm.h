#pragma once
// TfrmMain: the updater's only window. It shows what the update run tells it and hands the stop
// button and its own closing to the run; the run does the work.
#include "updater/updateview.h"

#include <QIcon>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace tandrel::updater {

class UpdateRun;

class TfrmMain : public QWidget, public UpdateView {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);

    void setRun(UpdateRun* run);
    // The program's icon (that of the client), in every size the desktop asks for.
    static QIcon programIcon();

    void showStatus(const QString& text, StatusColor color) override;
    void showProgress(qint64 maximum, qint64 position) override;
    void showRow(int row, const QStringList& cells, int picture) override;
    void setStopEnabled(bool enabled) override;
    void closeWindow() override;

    QLabel* stxt1 = nullptr;
    QLabel* stxt2 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QLabel* Label2 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static constexpr int kPictures = PictureFailed + 1;
    QIcon m_pictures[kPictures];
    UpdateRun* m_run = nullptr;
    bool m_centred = false;
};

} // namespace tandrel::updater
