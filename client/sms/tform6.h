#pragma once
// The replies inbox "接收回复短信": fetches the replies that recipients sent back (on "刷新接收"
// and every 8000 ms after the window is shown, until a fetch brings replies or fails), lists them
// with the names of the user's own address book, searches them, deletes, exports and answers them.
// The fetch runs as a background job; the operations live in replies.h. Its controls are its own:
// callers use the methods below, tests find controls by their names.
#include "common/backgroundjob.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace tandrel {

class AppContext;
class HandOver;
class RecordGridModel;
struct RecordQuery;

class TForm6 : public QWidget {
    Q_OBJECT
public:
    TForm6(AppContext& context, HandOver& handover, QWidget* parent = nullptr);
    ~TForm6() override;

    RecordGridModel* model() const { return m_model; }
    // A fetch started and its outcome not handled yet.
    bool fetching() const { return m_fetch.running(); }
    // The automatic fetch (every 8000 ms from the showing until a fetch brings replies or fails).
    bool fetchingAutomatically() const;
    // The rows listed now.
    int listedCount() const;

    // One fetch, as "刷新接收" and each tick of Timer1 run it; nothing when one is running.
    void fetch();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void baseListing();
    RecordQuery searchQuery() const;
    void searchListing();
    void btdeClick();
    void btsendClick();
    void showCurrent();

    AppContext& m_context;
    HandOver& m_handover;
    RecordGridModel* m_model = nullptr;
    JobHandle m_fetch;
    QTimer* Timer1 = nullptr;
    QLineEdit* DBEdit1 = nullptr; // 回复手机号码
    QLineEdit* DBEdit4 = nullptr; // 姓名
    QLineEdit* DBEdit3 = nullptr; // 端口
    QLineEdit* DBEdit2 = nullptr; // 回复时间
    QPlainTextEdit* DBMemo1 = nullptr; // 回复内容
    QComboBox* ComboBox1 = nullptr; // 按号码 / 按内容
    QLineEdit* keystr = nullptr;
};

} // namespace tandrel
