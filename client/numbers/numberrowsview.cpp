#include "client/numbers/numberrowsview.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>

namespace tandrel {

namespace {

// Edits a row with the keys the list takes.
class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(QString keys, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_keys(std::move(keys))
    { }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && !m_keys.isEmpty())
            line->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QLatin1Char('[') + QRegularExpression::escape(m_keys) + QStringLiteral("]*")),
                line));
        return editor;
    }

private:
    QString m_keys;
};

// Rows laid out in one turn: a few milliseconds' work even on a busy machine.
constexpr int kRowsPerTurn = 50000;

constexpr QAbstractItemView::EditTriggers kEditTriggers
    = QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed;

} // namespace

NumberRowsView::NumberRowsView(QString keys, QWidget* parent)
    : QListView(parent)
    , m_keys(std::move(keys))
{
    setUniformItemSizes(true);
    // A million rows are laid out a batch per turn of the event loop, not in one go: the window
    // answers meanwhile, and the scroll range grows to the whole list within a few turns.
    setLayoutMode(QListView::Batched);
    setBatchSize(kRowsPerTurn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setItemDelegate(new RowDelegate(m_keys, this));
    setEditTriggers(kEditTriggers);
}

void NumberRowsView::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers : kEditTriggers);
}

bool NumberRowsView::laidOut() const
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    return rows == 0 || rectForIndex(model()->index(rows - 1, modelColumn(), rootIndex())).isValid();
}

void NumberRowsView::keyPressEvent(QKeyEvent* event)
{
    // A row being edited has the keys in its own editor; these come to the view itself.
    if (event->matches(QKeySequence::Paste) || event->key() == Qt::Key_Delete) {
        if (!m_readOnly)
            emit(event->key() == Qt::Key_Delete ? deleteRequested() : pasteRequested());
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Control characters (Enter, shortcuts) pass; other characters only when allowed.
    if (!m_keys.isEmpty() && !typed.isEmpty() && typed.at(0).unicode() >= 32 && !m_keys.contains(typed.at(0))) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace tandrel
