#pragma once
// The settings window (系统设置): where the service is found, its time limits, where the records are
// kept and whether a send asks about its cost first. Reached from the login window and the
// maintenance window, and opened by itself at a start that finds no service address. The values are
// checked as the start-up checks pelto.ini and written into it (in GBK), every other key and comment
// of the file kept as it is.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace tandrel {

class AppContext;

class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    explicit SettingsWindow(AppContext& context, QWidget* parent = nullptr);

    // "保存": checks the values, writes the ones changed, makes the service ones take effect and
    // closes. False (with the reasons shown) when a value is refused or the file cannot be written;
    // nothing is written then.
    bool save();

    // What is wrong with the values as they stand in the window; empty when they can be saved.
    QStringList problems() const;

signals:
    // The values have been written; the service addresses and time limits are in effect.
    void saved();

private:
    struct Field {
        const char* section;
        const char* key;
        QString shown; // the value the window opened with
    };
    // The values of the window, key by key, with what the window opened with.
    QList<QPair<Field, QString>> values() const;
    void load();
    void storeChoiceChanged();

    AppContext& m_context;
    QLineEdit* host = nullptr;
    QLineEdit* fallback = nullptr;
    QLineEdit* web = nullptr;
    QLineEdit* url = nullptr;
    QLineEdit* mmspage = nullptr;
    QLineEdit* soapNamespace = nullptr;
    QSpinBox* connectTimeout = nullptr;
    QSpinBox* timeout = nullptr;
    QRadioButton* storeFile = nullptr;
    QRadioButton* storeServer = nullptr;
    QLineEdit* pgHost = nullptr;
    QLineEdit* pgPort = nullptr;
    QLineEdit* pgDatabase = nullptr;
    QLineEdit* pgUser = nullptr;
    QComboBox* pgSslMode = nullptr;
    QLineEdit* pgService = nullptr;
    QCheckBox* costSummary = nullptr;
    QList<QWidget*> m_serverFields;
    QList<QPair<Field, QWidget*>> m_fields;
};

} // namespace tandrel
