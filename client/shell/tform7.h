#pragma once
// The maintenance window: password change, balance, database backup and the online upgrade,
// chosen from a tree. A node acts when it is clicked or when Enter is pressed on it, never when the
// keyboard only moves the selection; choosing the node that has just acted does nothing.
#include "common/backgroundjob.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tandrel {

class AppContext;
struct PasswordChange;
class WindowHub;

class TForm7 : public QWidget {
    Q_OBJECT
public:
    TForm7(AppContext& context, WindowHub& hub, QWidget* parent = nullptr);

    // "修改密码"
    void changePasswordClicked();

    // The tree's nodes by caption ("余额查询", ...).
    QTreeWidgetItem* node(const QString& caption) const;
    // A balance query or password change is waiting for the service, or the backup is being written.
    bool busy() const { return m_query.running() || m_change.running() || m_backup.running(); }

signals:
    // The outcome of a balance query, a password change or a backup has been shown.
    void requestFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidget* tv1 = nullptr;
    QLineEdit* oldpwd = nullptr;
    QLineEdit* newpwd = nullptr;
    QPushButton* btnChangePassword = nullptr;
    QLabel* loginuser = nullptr;

    // Runs the node's action unless it has acted since it became the current node.
    void choose(QTreeWidgetItem* item);
    void act(QTreeWidgetItem* item);
    void queryBalance();
    // "备份数据": the copy is written by a job; the window stays live and says it is working.
    void backup();
    void showPasswordChange(const PasswordChange& result);
    void updateWaiting();

    AppContext& m_context;
    WindowHub& m_hub;
    QTreeWidgetItem* m_acted = nullptr; // the current node, once it has acted
    JobHandle m_query;
    JobHandle m_change;
    JobHandle m_backup;
};

} // namespace tandrel
