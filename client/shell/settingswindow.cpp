/*
 * A dialog that edits the service and store sections of the settings file and the
 * cost-confirmation switch. The constructor builds the widgets and m_fields, which pairs each
 * section and key with its widget and records the text last shown; load fills the widgets from the
 * file, with defaults for blanks. On save, values() lists every field with its current text, and
 * problems() lays the changed ones over a fresh copy of the file and runs the service and store
 * checks on it. Only when no problem is found are the changed values written. Service addresses
 * take effect at once; store changes wait for a restart.
 */
#include "client/shell/settingswindow.h"

#include "client/core/appcontext.h"
#include "client/core/costsummary.h"
#include "client/store/storesettings.h"
#include "client/widgets/named.h"
#include "common/inifile.h"
#include "common/logging.h"
#include "common/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tandrel {

namespace {

// Section names are plain C strings because each Field holds its section and key as const char*
// and compares them with qstrcmp.
const char* const kService = "service";
const char* const kStore = "store";
const QString kSqlite = QStringLiteral("sqlite");
const QString kPostgres = QStringLiteral("postgres");

// Reads any of the three editor kinds as text, trimmed for line edits and combo boxes; a spin box
// gives its number, and any other widget reads as empty.
QString textOf(const QWidget* w)
{
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return trimmed(e->text());
    if (auto* s = qobject_cast<const QSpinBox*>(w))
        return QString::number(s->value());
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return trimmed(c->currentText());
    return QString();
}

// The inverse of textOf; a non-numeric text sets a spin box to 0, which QSpinBox then clamps to
// its minimum.
void setTextOf(QWidget* w, const QString& text)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* s = qobject_cast<QSpinBox*>(w))
        s->setValue(text.toInt());
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setCurrentText(text);
}

// The store check's findings (one line per key, "key: what") in the words the user reads.
QString storeProblemText(const QString& problem)
{
    // "key：what" (the check's own words follow a full-width colon).
    const qsizetype colon = problem.indexOf(QChar(0xFF1A));
    // The key is the text before the full-width colon, else before the first ASCII colon; with
    // neither colon present, the whole text is the key.
    const QString key = (colon >= 0 ? problem.left(colon) : problem.section(QLatin1Char(':'), 0, 0)).trimmed();
    static const QList<QPair<QString, QString>> names = { { QStringLiteral("engine"), QStringLiteral("存储方式") },
        { QStringLiteral("host"), QStringLiteral("数据库服务器") }, { QStringLiteral("port"), QStringLiteral("端口") },
        { QStringLiteral("database"), QStringLiteral("数据库名") },
        { QStringLiteral("user"), QStringLiteral("用户名") }, { QStringLiteral("sslmode"), QStringLiteral("加密方式") },
        { QStringLiteral("service"), QStringLiteral("服务名") } };
    // A password finding gets this advice whatever else the check said.
    if (key == QLatin1String("password"))
        return QStringLiteral("pelto.ini 的 [store] 中不能写数据库密码，请写在 ~/.pgpass 或服务文件中。");
    // A missing host gets its own message instead of the generic invalid-value line.
    if (key == QLatin1String("host") && problem.contains(QStringLiteral("没有指定数据库服务器")))
        return QStringLiteral("请填写数据库服务器（或服务名）。");
    QString name = key;
    // Keys not in the table are shown as they stand.
    for (const auto& [k, caption] : names) {
        if (k == key)
            name = caption;
    }
    // A value with control characters is not quoted back.
    if (problem.contains(QStringLiteral("控制字符")))
        return QStringLiteral("%1中不能有控制字符。").arg(name);
    // The value the check quotes, when it quotes one.
    const qsizetype open = problem.indexOf(QLatin1Char('"'));
    const qsizetype close = problem.lastIndexOf(QLatin1Char('"'));
    // The value runs from the first to the last double quote, so quotes inside it survive; with
    // fewer than two quotes it is empty. Example: a finding quoting "70000" for port becomes the
    // port caption followed by 70000.
    const QString value = open >= 0 && close > open ? problem.mid(open + 1, close - open - 1) : QString();
    return QStringLiteral("%1的值无效：%2").arg(name, value);
}

} // namespace

SettingsWindow::SettingsWindow(AppContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("SettingsWindow"));
    setWindowTitle(QStringLiteral("系统设置"));
    auto* v = new QVBoxLayout(this);
    // The service and the store side by side, so that the window keeps to a small screen's height.
    auto* groups = new QHBoxLayout;
    v->addLayout(groups);

    auto* service = new QGroupBox(QStringLiteral("服务地址"), this);
    auto* serviceForm = new QFormLayout(service);
    // Each line edit is at least 26 average characters wide and gets a row labelled with its
    // caption and a full-width colon.
    auto line = [this](QWidget* parent, const char* name, const QString& caption, QFormLayout* form) {
        auto* e = named(new QLineEdit(parent), name, caption);
        e->setMinimumWidth(fontMetrics().averageCharWidth() * 26);
        form->addRow(caption + QStringLiteral("："), e);
        return e;
    };
    host = line(service, "host", QStringLiteral("服务地址"), serviceForm);
    host->setPlaceholderText(QStringLiteral("主机名或地址[:端口]"));
    fallback = line(service, "fallback", QStringLiteral("备用地址"), serviceForm);
    web = line(service, "web", QStringLiteral("网站地址"), serviceForm);
    url = line(service, "url", QStringLiteral("Web 服务地址"), serviceForm);
    url->setPlaceholderText(QStringLiteral("http://..."));
    mmspage = line(service, "mmspage", QStringLiteral("彩信示例页"), serviceForm);
    soapNamespace = line(service, "namespace", QStringLiteral("服务命名空间"), serviceForm);
    // Time limits accept 1 to 3600 seconds; load relies on this range to reject unusable values
    // from the file.
    auto seconds = [service, serviceForm](const char* name, const QString& caption) {
        auto* s = named(new QSpinBox(service), name, caption);
        s->setRange(1, 3600);
        s->setSuffix(QStringLiteral(" 秒"));
        serviceForm->addRow(caption + QStringLiteral("："), s);
        return s;
    };
    connectTimeout = seconds("connect_timeout", QStringLiteral("连接超时"));
    timeout = seconds("timeout", QStringLiteral("请求超时"));
    groups->addWidget(service);

    auto* store = new QGroupBox(QStringLiteral("数据存储"), this);
    auto* storeForm = new QFormLayout(store);
    storeFile = named(new QRadioButton(QStringLiteral("本机文件（db.db）"), store), "storeFile");
    storeServer = named(new QRadioButton(QStringLiteral("PostgreSQL 数据库服务器"), store), "storeServer");
    storeForm->addRow(storeFile);
    storeForm->addRow(storeServer);
    pgHost = line(store, "pgHost", QStringLiteral("数据库服务器"), storeForm);
    pgPort = line(store, "pgPort", QStringLiteral("端口"), storeForm);
    pgDatabase = line(store, "pgDatabase", QStringLiteral("数据库名"), storeForm);
    pgUser = line(store, "pgUser", QStringLiteral("用户名"), storeForm);
    pgUser->setPlaceholderText(QStringLiteral("空：本机登录名"));
    // The box is editable and has an empty first item, so the mode can be left unset or given a
    // value that is not in the list.
    pgSslMode = named(new QComboBox(store), "pgSslMode", QStringLiteral("加密方式"));
    pgSslMode->setEditable(true);
    pgSslMode->addItems({ QString(), QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
        QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full") });
    storeForm->addRow(QStringLiteral("加密方式："), pgSslMode);
    pgService = line(store, "pgService", QStringLiteral("服务名"), storeForm);
    auto* passwordNote = new QLabel(QStringLiteral("数据库密码不写在这里：请写在 ~/.pgpass 或服务文件中。"), store);
    passwordNote->setWordWrap(true);
    storeForm->addRow(passwordNote);
    // These fields are enabled only while the server choice is checked; storeChoiceChanged keeps
    // that in step.
    m_serverFields = { pgHost, pgPort, pgDatabase, pgUser, pgSslMode, pgService };
    groups->addWidget(store);

    costSummary = named(new QCheckBox(QStringLiteral("发送前显示费用确认"), this), "costSummary");
    v->addWidget(costSummary);

    auto* buttons = new QDialogButtonBox(this);
    // Save is the default button, so Enter runs save; the dialog closes only through the accept()
    // at the end of a successful save.
    QPushButton* saveButton = named(buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole), "btsave");
    QPushButton* cancelButton
        = named(buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole), "btcancel");
    saveButton->setDefault(true);
    v->addWidget(buttons);
    connect(saveButton, &QPushButton::clicked, this, &SettingsWindow::save);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Toggling the server choice enables or greys out the server fields at once.
    connect(storeServer, &QRadioButton::toggled, this, &SettingsWindow::storeChoiceChanged);

    // This order is the order in which values() lists the fields and in which changes are written;
    // the store's engine entry is inserted just before pgHost. Each shown value starts empty and
    // is filled by load.
    m_fields = { { { kService, "host", {} }, host }, { { kService, "fallback", {} }, fallback },
        { { kService, "web", {} }, web }, { { kService, "url", {} }, url }, { { kService, "mmspage", {} }, mmspage },
        { { kService, "namespace", {} }, soapNamespace }, { { kService, "connect_timeout", {} }, connectTimeout },
        { { kService, "timeout", {} }, timeout }, { { kStore, "host", {} }, pgHost },
        { { kStore, "port", {} }, pgPort }, { { kStore, "database", {} }, pgDatabase },
        { { kStore, "user", {} }, pgUser }, { { kStore, "sslmode", {} }, pgSslMode },
        { { kStore, "service", {} }, pgService } };
    // Loading comes last, once m_fields exists, so every widget gets a value and a shown text.
    load();
}

void SettingsWindow::load()
{
    IniFile ini;
    ini.load(m_context.settings().path());
    const ServiceEndpoints defaults = Settings::defaultEndpoints();
    const StoreSettings storeDefaults;
    // Blank keys fall back to the service's namespace and time limits or the store's port and
    // database; any other blank key stays blank.
    auto fallbackOf = [&](const QString& section, const QString& key) -> QString {
        if (section == QLatin1String(kService)) {
            if (key == QLatin1String("namespace"))
                return defaults.soapNamespace;
            if (key == QLatin1String("connect_timeout"))
                return QString::number(defaults.http.connectTimeoutSec);
            if (key == QLatin1String("timeout"))
                return QString::number(defaults.http.timeoutSec);
            return QString();
        }
        if (key == QLatin1String("port"))
            return QString::number(storeDefaults.port);
        if (key == QLatin1String("database"))
            return storeDefaults.database;
        return QString();
    };
    for (auto& [field, widget] : m_fields) {
        const QString section = QLatin1String(field.section);
        const QString key = QLatin1String(field.key);
        QString value = trimmed(ini.value(section, key));
        if (value.isEmpty())
            value = fallbackOf(section, key);
        // A time limit the start-up would not take is shown as the one it uses.
        if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
            bool ok = false;
            const int n = value.toInt(&ok);
            // Example: timeout=0 or timeout=abc in the file is out of range or not a number, so
            // the default timeout is shown instead.
            if (!ok || n < spin->minimum() || n > spin->maximum())
                value = fallbackOf(section, key);
        }
        setTextOf(widget, value);
        // The shown text is read back from the widget, trimmed or clamped as it now stands, so
        // saving untouched widgets writes nothing.
        field.shown = textOf(widget);
    }
    // The server option is chosen when the parsed store is a server or when the engine key merely
    // starts with postgres, so an engine=postgres file that fromIni does not accept as a server
    // still opens on the server side.
    const bool server = StoreSettings::fromIni(ini).isServer()
        || ini.value(QLatin1String(kStore), QStringLiteral("engine")).trimmed().toLower().startsWith(kPostgres);
    (server ? storeServer : storeFile)->setChecked(true);
    costSummary->setChecked(costSummaryEnabled(m_context.settings()));
    // Called directly because checking storeFile does not toggle storeServer, which was already
    // unchecked, and the server fields would otherwise stay enabled.
    storeChoiceChanged();
}

void SettingsWindow::storeChoiceChanged()
{
    for (QWidget* w : std::as_const(m_serverFields))
        w->setEnabled(storeServer->isChecked());
}

// Pairs each field with its widget's current text; the field's shown value is what save compares
// against, so it serves as the old value.
QList<QPair<SettingsWindow::Field, QString>> SettingsWindow::values() const
{
    QList<QPair<Field, QString>> out;
    IniFile ini;
    ini.load(m_context.settings().path());
    // The old engine is derived exactly as in load, so it matches the radio choice the window
    // started from.
    const bool wasServer = StoreSettings::fromIni(ini).isServer()
        || ini.value(QLatin1String(kStore), QStringLiteral("engine")).trimmed().toLower().startsWith(kPostgres);
    for (const auto& [field, widget] : m_fields) {
        // The choice of store leads its section, as a person writing the file would put it.
        if (widget == pgHost)
            out.append({ { kStore, "engine", wasServer ? kPostgres : kSqlite },
                storeServer->isChecked() ? kPostgres : kSqlite });
        out.append({ field, textOf(widget) });
    }
    // The cost switch's old value comes from the current settings, not from the checkbox, which
    // the user may have toggled.
    const QString summaryWas = costSummaryEnabled(m_context.settings()) ? QStringLiteral("yes") : QStringLiteral("no");
    out.append({ { kCostSummarySection, kCostSummaryKey, summaryWas },
        costSummary->isChecked() ? QStringLiteral("yes") : QLatin1String(kCostSummaryOff) });
    return out;
}

// Checks the settings as they would be after saving: the file is read again, only changed values
// are laid over it, and the service and store checks run on that copy; nothing is written.
QStringList SettingsWindow::problems() const
{
    IniFile ini;
    ini.load(m_context.settings().path());
    for (const auto& [field, value] : values()) {
        if (value != field.shown)
            ini.setValue(QLatin1String(field.section), QLatin1String(field.key), value);
    }
    QStringList out;
    // An empty service host is reported here, in addition to whatever serviceEndpoints finds.
    if (trimmed(host->text()).isEmpty())
        out << QStringLiteral("请填写服务地址（服务商提供的主机名或地址，可带 :端口）。");
    out << serviceEndpoints(ini).problems;
    // Store findings are put into the user's words one by one; service findings are shown as they
    // come.
    for (const QString& problem : StoreSettings::fromIni(ini).problems)
        out << storeProblemText(problem);
    return out;
}

bool SettingsWindow::save()
{
    Dialogs& dialogs = m_context.dialogs();
    const QStringList refused = problems();
    // All problems are shown together in one warning, one per line, and the dialog stays open.
    if (!refused.isEmpty()) {
        dialogs.message(
            refused.join(QLatin1Char('\n')), QStringLiteral("系统设置"), Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
        return false;
    }
    QList<Settings::Value> changed;
    bool storeChanged = false;
    bool hostChanged = false;
    bool urlChanged = false;
    // Only values that differ from what was shown are written, so untouched keys stay in the file
    // as they were; the flags record which sections and keys moved.
    for (const auto& [field, value] : values()) {
        if (value == field.shown)
            continue;
        changed.append({ QLatin1String(field.section), QLatin1String(field.key), value });
        const bool service = qstrcmp(field.section, kService) == 0;
        storeChanged = storeChanged || qstrcmp(field.section, kStore) == 0;
        hostChanged = hostChanged || (service && qstrcmp(field.key, "host") == 0);
        urlChanged = urlChanged || (service && qstrcmp(field.key, "url") == 0);
    }
    // With nothing changed the write is skipped and the save still succeeds.
    if (!changed.isEmpty() && !m_context.settings().write(changed)) {
        dialogs.message(
            QStringLiteral("无法写入 %1，设置未保存。").arg(QDir::toNativeSeparators(m_context.settings().path())),
            QStringLiteral("系统设置"), Dialogs::Icon::Error, Dialogs::Buttons::Ok);
        return false;
    }
    qCInfo(lcShell) << "settings saved:" << changed.size() << "values";
    // The service's addresses and time limits are in effect at once; the store is opened at start.
    m_context.reloadEndpoints();
    if (hostChanged)
        m_context.account().set(AccountState::ServiceHost, m_context.endpoints().host);
    if (urlChanged)
        m_context.account().set(AccountState::ServiceUrl, m_context.endpoints().url);
    // The new texts become the baseline, so saving again without edits writes nothing.
    for (auto& [field, widget] : m_fields)
        field.shown = textOf(widget);
    emit saved();
    // A store change only gets a note, because the open database is not switched.
    if (storeChanged)
        dialogs.info(QStringLiteral("数据存储的设置在重新启动软件后生效。"), QStringLiteral("系统设置"));
    accept();
    return true;
}

} // namespace tandrel
