/*
 * A system-maintenance page: a task tree on the left and, on the right, the account label, the
 * password-change form and the version line. Choosing a tree node, by a click or Enter, runs a
 * balance query, a backup, the updater or the settings dialog, according to the node's caption.
 * The balance query, the backup and the password change each run as a background job through the
 * context's job runner. Each job's completion callback refreshes the busy cursor, shows the
 * outcome in a box and emits requestFinished. Hiding the page cancels the query and the password
 * change, but lets a backup finish.
 */
#include "client/shell/tform7.h"

#include "client/core/appcontext.h"
#include "client/shell/maintenance.h"
#include "client/shell/startup.h"
#include "client/shell/tform1.h"
#include "client/shell/windowhub.h"
#include "client/widgets/named.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tandrel {

TForm7::TForm7(AppContext& context, WindowHub& hub, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_hub(hub)
{
    setObjectName(QStringLiteral("TForm7"));
    setWindowTitle(QStringLiteral("系统维护"));

    tv1 = named(new QTreeWidget(this), "tv1", QStringLiteral("系统维护"));
    tv1->setHeaderHidden(true);
    tv1->setFixedWidth(180);
    auto* root = new QTreeWidgetItem(tv1, { QStringLiteral("系统维护") });
    // act() dispatches on these exact caption strings, so a changed caption here must be changed
    // there too.
    for (const char* caption : { "修改密码", "余额查询", "备份数据", "在线升级", "系统设置" })
        new QTreeWidgetItem(root, { QString::fromUtf8(caption) });

    auto* group = new QGroupBox(QStringLiteral("修改密码"), this);
    auto* form = new QVBoxLayout(group);
    // Both password fields mask their input, take at most 50 characters and share one width.
    auto masked = [group](const char* name, const QString& caption) {
        auto* e = named(new QLineEdit(group), name, caption);
        e->setEchoMode(QLineEdit::Password);
        e->setMaxLength(50);
        e->setFixedWidth(200);
        return e;
    };
    oldpwd = masked("oldpwd", QStringLiteral("老密码"));
    newpwd = masked("newpwd", QStringLiteral("新密码"));
    // Labels are 60 pixels wide, so the two fields line up under each other.
    auto row = [group, form](const QString& label, QWidget* w) {
        auto* line = new QHBoxLayout;
        auto* l = new QLabel(label, group);
        l->setFixedWidth(60);
        line->addWidget(l);
        line->addWidget(w);
        line->addStretch(1);
        form->addLayout(line);
    };
    row(QStringLiteral("老密码"), oldpwd);
    row(QStringLiteral("新密码"), newpwd);
    form->addWidget(new QLabel(QStringLiteral("温馨提示：建议6-12位密码"), group));
    btnChangePassword = named(new QPushButton(QStringLiteral("修改密码"), group), "btnChangePassword");
    btnChangePassword->setFixedWidth(100);
    form->addWidget(btnChangePassword);

    loginuser = new QLabel(this);
    loginuser->setObjectName(QStringLiteral("loginuser"));
    auto* account = new QHBoxLayout;
    account->addWidget(new QLabel(QStringLiteral("账号："), this));
    account->addWidget(loginuser);
    account->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addLayout(account);
    right->addWidget(group);
    right->addWidget(new QLabel(QStringLiteral("当前版本号：") + QStringLiteral(TANDREL_VERSION), this));
    right->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(tv1);
    layout->addLayout(right, 1);

    // A keyboard user walks the tree with the arrow keys without setting anything off: a node acts
    // on a click, or on Enter. Moving to another node makes the next choice of it act again.
    connect(tv1, &QTreeWidget::currentItemChanged, this, [this] { m_acted = nullptr; });
    connect(tv1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { choose(item); });
    // The filter lets Enter on the tree choose the current node, as a click does.
    tv1->installEventFilter(this);
    connect(btnChangePassword, &QPushButton::clicked, this, &TForm7::changePasswordClicked);
    (void)m_hub;
}

// Searches the whole tree, not just the top level, for an exact caption and returns the first
// match, or nullptr if nothing matches.
QTreeWidgetItem* TForm7::node(const QString& caption) const
{
    const auto found = tv1->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

void TForm7::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The tree is expanded and the account reread on every show, so the label follows whichever
    // user is logged in.
    tv1->expandAll();
    loginuser->setText(m_context.account().uid());
}

bool TForm7::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tv1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The key is consumed so the tree does not handle Enter as well; with no current item,
        // Enter goes to the default handling.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && tv1->currentItem()) {
            choose(tv1->currentItem());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm7::choose(QTreeWidgetItem* item)
{
    // For example, pressing Enter twice on 余额查询 starts one query only. Moving to 备份数据 and back
    // clears m_acted, so the next Enter queries again.
    if (!item || item != tv1->currentItem() || item == m_acted)
        return;
    m_acted = item;
    act(item);
}

void TForm7::act(QTreeWidgetItem* item)
{
    // The root 系统维护 and 修改密码 match no branch, so choosing them does nothing; the password form is
    // always on screen.
    const QString caption = item->text(0);
    if (caption == QStringLiteral("余额查询")) {
        queryBalance();
    } else if (caption == QStringLiteral("备份数据")) {
        backup();
    } else if (caption == QStringLiteral("在线升级")) {
        StartUpdater(m_context.programFolder());
    } else if (caption == QStringLiteral("系统设置")) {
        // Settings open only when the hub holds a form1.
        if (m_hub.form1)
            m_hub.form1->openSettings(this);
    }
}

void TForm7::backup()
{
    Dialogs& dialogs = m_context.dialogs();
    // With a server store there is nothing local to copy, so only a message is shown.
    if (m_context.database().isServer()) {
        dialogs.message(serverBackupMessage(m_context.database().store()), QStringLiteral("提示"), Dialogs::Icon::None,
            Dialogs::Buttons::Ok);
        return;
    }
    // One copy at a time: the one being written is told when it is done.
    if (m_backup.running())
        return;
    const QString target = dialogs.saveFile(QStringLiteral("备份数据"), QString(), QString());
    // An empty path means the save dialog was cancelled.
    if (target.isEmpty())
        return;
    // The local store file, db.db, is looked up in the program folder.
    const QString file = m_context.programFile(QStringLiteral("db.db"));
    // The copy waits for the store as long as another writer holds it: never on this thread.
    m_backup = m_context.jobs().run<bool>(
        this, [file, target](Job&) { return backupDatabase(file, target); },
        [this, target](const bool& copied) {
            // The completion callback refreshes the cursor first, then reports whether the copy
            // succeeded or failed, and emits requestFinished for either outcome.
            updateWaiting();
            if (copied)
                m_context.dialogs().message(QStringLiteral("已成功备份至：") + target, QStringLiteral("提示"),
                    Dialogs::Icon::None, Dialogs::Buttons::Ok);
            else
                m_context.dialogs().message(QStringLiteral("备份失败,请重来!"), QStringLiteral("提示"),
                    Dialogs::Icon::None, Dialogs::Buttons::Ok);
            emit requestFinished();
        });
    // Called once the job has started, so busy() can put up the busy cursor while the copy runs.
    updateWaiting();
}

void TForm7::queryBalance()
{
    // While a query is still running, a repeated choice of the node is ignored.
    if (m_query.running())
        return;
    // The credentials and HTTP options are copied into the lambda by value, because it runs away
    // from this object's thread.
    const Credentials account = m_context.account().credentials();
    const HttpOptions http = m_context.http();
    m_query = m_context.jobs().run<QString>(
        this, [account, http](Job&) { return queryBalanceText(account, http); },
        [this](const QString& text) {
            updateWaiting();
            m_context.dialogs().message(text, QStringLiteral("提示"), Dialogs::Icon::None, Dialogs::Buttons::Ok);
            emit requestFinished();
        });
    updateWaiting();
}

void TForm7::changePasswordClicked()
{
    if (m_change.running())
        return;
    const Credentials account = m_context.account().credentials();
    const QString oldPassword = oldpwd->text();
    const QString newPassword = newpwd->text();
    // A change refused by the local check shows its result without contacting the service, and
    // still emits requestFinished.
    if (const auto refused = checkPasswordChange(account, oldPassword, newPassword)) {
        showPasswordChange(*refused);
        emit requestFinished();
        return;
    }
    const HttpOptions http = m_context.http();
    m_change = m_context.jobs().run<PasswordChange>(
        this, [=](Job&) { return changePassword(account, oldPassword, newPassword, http); },
        [this](const PasswordChange& result) {
            updateWaiting();
            showPasswordChange(result);
            emit requestFinished();
        });
    updateWaiting();
}

void TForm7::showPasswordChange(const PasswordChange& result)
{
    // For a weak password the focus goes back to the new-password field so it can be retyped;
    // every other result is shown through info().
    if (result.status == PasswordChange::Status::Weak) {
        // A plain box: the program's title as caption, no icon.
        m_context.dialogs().message(
            result.message, QGuiApplication::applicationDisplayName(), Dialogs::Icon::None, Dialogs::Buttons::Ok);
        newpwd->setFocus();
        return;
    }
    m_context.dialogs().info(result.message);
}

void TForm7::updateWaiting()
{
    const bool waiting = busy();
    // The button is disabled only while a password change runs, whereas the cursor follows busy(),
    // which looks at the page's jobs together.
    btnChangePassword->setEnabled(!m_change.running());
    if (waiting)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TForm7::hideEvent(QHideEvent* event)
{
    // Leaving the window abandons what it waits for from the service. A backup goes on (the engine
    // cannot stop a copy halfway) and says how it ended.
    m_query.cancel();
    m_change.cancel();
    btnChangePassword->setEnabled(true);
    updateWaiting();
    QWidget::hideEvent(event);
}

} // namespace tandrel
