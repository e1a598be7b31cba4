#pragma once
// The opt-out list's window "退订名单", a page of the main window: the user's listed numbers with
// the time and the reply (or how they were added), searched by number; numbers added by hand (one or
// several), taken off, imported from a spreadsheet and exported; and the opt-out words that replies
// are matched against. Reads and writes of the store run on jobs (the grid's model and its writer);
// the operations stand in optoutlist.h and optoutedits.h.
#include "common/backgroundjob.h"

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace tandrel {
class AppContext;
class HandOver;
class RecordGridModel;
struct RecordQuery;
} // namespace tandrel

namespace tandrel::optout {

class OptOutPage : public QWidget {
    Q_OBJECT
public:
    OptOutPage(AppContext& context, HandOver& handover, QWidget* parent = nullptr);
    ~OptOutPage() override;

    RecordGridModel* model() const { return m_model; }
    // An import is being read (its numbers then go in through the model's writer).
    bool importing() const { return m_import.running(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    RecordQuery listing() const;
    void addTyped();
    void removeChosen();
    void importFile();
    void addNumbers(const QStringList& numbers, const QString& reason, bool tell);
    void saveWords();
    void showWords();

    AppContext& m_context;
    RecordGridModel* m_model = nullptr;
    JobHandle m_import;
    QLineEdit* keystr = nullptr; // 查找号码
    QLineEdit* addmob = nullptr; // 添加号码
    QLineEdit* words = nullptr; // 退订关键词
    QPushButton* btimp = nullptr;
};

} // namespace tandrel::optout
