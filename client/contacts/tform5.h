#pragma once
// The phrase library "短语管理": the phrase groups (table "mb") beside the phrases of the chosen
// group, the user's own with the shared ones of "guest"; search, add (through "添加短语"), delete,
// and the chosen phrase into the SMS, MMS or voice text. The statements live in phrases.h.
#include <QWidget>

class QLineEdit;
class QMenu;
class QMimeData;
class QPushButton;

namespace tandrel {

class AppContext;
class CategoryTreeView;
class HandOver;
class RecordGrid;
class RecordGridModel;
class TForm10;
class TTreeUtils;
struct RecordQuery;
class TreeModel;
enum class TextTarget;

class TForm5 : public QWidget {
    Q_OBJECT
public:
    TForm5(AppContext& context, HandOver& handover, QWidget* parent = nullptr);
    ~TForm5() override;

    CategoryTreeView* TreeView1 = nullptr;
    RecordGrid* DBGrid1 = nullptr;
    QMenu* phraseMenu = nullptr;
    QLineEdit* keystr = nullptr;
    QPushButton* btschsfw34234 = nullptr;
    QPushButton* btsend = nullptr;
    QPushButton* btadd = nullptr;
    QPushButton* btde = nullptr;

    RecordGridModel* phrases() const { return m_phrases; }
    TTreeUtils* tree() const { return m_tree; }
    // The "添加短语" window this library opens.
    TForm10* addWindow() const { return m_add; }
    qint64 currentGroup() const { return m_group; }
    bool busy() const;

    void search();
    void sendTo(TextTarget target);
    void addPhrase();
    void deletePhrase();
    void deleteGroup();
    void dropOnGroup(const QModelIndex& target, const QMimeData* mime, bool fromTree);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString uid() const;
    void listing(const RecordQuery& query);
    void showGroup();

    AppContext& m_context;
    HandOver& m_handover;
    TreeModel* m_treeModel = nullptr;
    TTreeUtils* m_tree = nullptr;
    RecordGridModel* m_phrases = nullptr;
    TForm10* m_add = nullptr;
    qint64 m_group = 0;
};

} // namespace tandrel
