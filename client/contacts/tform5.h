#pragma once
// The phrase library "短语管理": the phrase groups (table "mb") beside the phrases of the chosen
// group, the user's own with the shared ones of "guest"; search, add (through "添加短语"), delete,
// and the chosen phrase into the SMS, MMS or voice text. The statements live in phrases.h; the tree
// and its edits are the shared category page's. Its controls are its own: callers use the methods
// below, tests find controls by their names.
#include "client/widgets/categorypage.h"

class QLineEdit;
class QMenu;

namespace tandrel {

class HandOver;
class RecordGrid;
class TForm10;
enum class TextTarget;

class TForm5 : public CategoryPage {
    Q_OBJECT
public:
    TForm5(AppContext& context, HandOver& handover, QWidget* parent = nullptr);
    ~TForm5() override;

    RecordGridModel* phrases() const { return m_phrases; }

    void search();
    // The current phrase into another window's text.
    void sendTo(TextTarget target);
    // Opens "添加短语" for phrases of the current group.
    void addPhrase();
    void deletePhrase();

protected:
    void showTop() override;
    void showGroup() override;
    GroupRecords groupRecords(const QString& uid, qint64 group) const override;

private:
    void listing(const RecordQuery& query);

    HandOver& m_handover;
    RecordGridModel* m_phrases = nullptr;
    TForm10* m_add = nullptr;
    RecordGrid* DBGrid1 = nullptr;
    QMenu* phraseMenu = nullptr;
    QLineEdit* keystr = nullptr;
};

} // namespace tandrel
