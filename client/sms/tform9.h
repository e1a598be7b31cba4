#pragma once
// The number import window "导入号码": reads the first sheet of a spreadsheet into the SMS or voice
// number list, or into the address book, whichever opened it ("form3", "form12", "form4"). The
// reading runs as a background job with a progress bar and a cancel button; what it read goes to
// the target in one piece, also after a cancel or a failure. Its controls are its own: callers use
// the methods below, tests find controls by their names.
#include "client/core/handover.h"
#include "client/widgets/jobnotice.h"
#include "common/backgroundjob.h"

#include <QWidget>
#include <atomic>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tandrel {

class AppContext;
class HandOver;
struct ImportOutcome;

class TForm9 : public QWidget {
    Q_OBJECT
public:
    TForm9(AppContext& context, HandOver& handover, QWidget* parent = nullptr);
    ~TForm9() override;

    // The import target text ("form3", "form12", anything else: the address book); kept in the
    // hidden field `actionpg` between openings.
    void setTarget(const QString& target);
    QString target() const;
    // The open dialog's filter for the current target.
    QString fileFilter() const;
    bool importing() const { return m_job.running(); }

    // "浏览文件": asks for the file, the path field keeps it.
    void browse();
    // "导入数据": reads the chosen file into the target.
    void startImport();
    // Ends a running import; what it read so far still goes to the target.
    void cancelImport();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showTargetButton();
    void setBusy(bool busy);
    void finished(const ImportOutcome& outcome);

    AppContext& m_context;
    HandOver& m_handover;
    JobHandle m_job;
    LongJobNotice m_notice;
    std::shared_ptr<std::atomic<bool>> m_stop;
    ImportTarget m_running = ImportTarget::AddressBook;

    QLineEdit* Edit1 = nullptr;
    QPushButton* btsch = nullptr; // 浏览文件
    QPushButton* LbSpeedButton2 = nullptr; // 导入数据, into the SMS list
    QPushButton* LbSpeedButton4 = nullptr; // 导入数据, into the voice list
    QPushButton* LbSpeedButton1 = nullptr; // 导入数据, into the address book
    QPushButton* LbSpeedButton3 = nullptr; // 关闭
    QLineEdit* actionpg = nullptr;
    QLabel* Image1 = nullptr; // the sample
    QProgressBar* progress = nullptr;
    QPushButton* btcancel = nullptr; // 取消
};

} // namespace tandrel
