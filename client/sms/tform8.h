#pragma once
// The send records "发送记录": the records the send job wrote, listed by status group or by date
// range and text, with the numbers of the current record, deletion, export, and the numbers of the
// chosen records handed back to the SMS or MMS window. The listings and the rest live in
// sendrecords.h; the list is the shared record grid.
#include "common/backgroundjob.h"

#include <QWidget>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace tandrel {

class AppContext;
class HandOver;
class RecordGrid;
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

    QTreeWidget* tv1 = nullptr;
    RecordGrid* wwDBGrid1 = nullptr;
    QPlainTextEdit* DBMemo1 = nullptr;
    QLabel* allmobno = nullptr;
    QLabel* selmobno = nullptr;
    QDateEdit* sdate = nullptr;
    QDateEdit* edate = nullptr;
    QLineEdit* mobkey = nullptr;
    QPushButton* btsch = nullptr; // 查找
    QCheckBox* CheckBox1 = nullptr; // 全选
    QPushButton* btde = nullptr; // &D删除
    QPushButton* btsend = nullptr; // 发短信
    QPushButton* LbSpeedButton1 = nullptr; // 发彩信
    QPushButton* btnt = nullptr; // 下一条
    QPushButton* btpv = nullptr; // 上一条
    QPushButton* btexou = nullptr; // Excel导出
    QPushButton* LbSpeedButton2 = nullptr; // 导出号码..
    QPushButton* LbSpeedButton5 = nullptr; // 复制到粘帖板

protected:
    void showEvent(QShowEvent* event) override;

private:
    void tv1Change();
    void btschClick();
    void CheckBox1Click();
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
};

} // namespace tandrel
