#pragma once
// The send records "发送记录": the records the send job wrote, listed by status group or by date
// range and text, with the numbers of the current record, deletion, export, and the numbers of the
// chosen records handed back to the SMS or MMS window. The listings and the rest live in
// sendrecords.h; the list is the shared record grid. Its controls are its own: callers use the
// methods below, tests find controls by their names.
#include "common/backgroundjob.h"

#include <QWidget>

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace tandrel {

class AppContext;
class HandOver;
class RecordGridModel;
enum class NumberTarget;

class TForm8 : public QWidget {
    Q_OBJECT
public:
    TForm8(AppContext& context, HandOver& handover, QWidget* parent = nullptr);
    ~TForm8() override;

    RecordGridModel* model() const { return m_model; }
    // A deletion still going on.
    bool deleting() const;
    // Chosen records' numbers still being split into lines for another window.
    bool handingOver() const { return m_handing.running(); }

    // "查找": the records of the date range with the text.
    void search();
    // The rows listed now.
    int listedCount() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void tv1Change();
    void btdeClick();
    void sendAgain(NumberTarget target);
    void btexouClick();
    void LbSpeedButton2Click();
    void LbSpeedButton5Click();
    QString uid() const;

    AppContext& m_context;
    HandOver& m_handover;
    RecordGridModel* m_model = nullptr;
    JobHandle m_handing; // the last hand-over started
    QTreeWidget* tv1 = nullptr;
    QPlainTextEdit* DBMemo1 = nullptr;
    QDateEdit* sdate = nullptr;
    QDateEdit* edate = nullptr;
    QLineEdit* mobkey = nullptr;
    QPushButton* btde = nullptr; // &D删除
};

} // namespace tandrel
