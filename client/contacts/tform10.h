#pragma once
// "添加短语": the modal window, without a title bar, that takes new phrases one after another for
// the phrase library. The library hands it what saving means; after a save it stays open, empty,
// for the next phrase.
#include <QWidget>
#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace tandrel {

class AppContext;
class HandOver;

class TForm10 : public QWidget {
    Q_OBJECT
public:
    enum class Saved { Yes, Empty, Refused, Failed };
    // Saving hands its outcome to `answer`, at once or when the write has ended.
    using Saver = std::function<void(const QString& text, std::function<void(Saved)> answer)>;

    TForm10(AppContext& context, HandOver& handover, QWidget* parent = nullptr);

    // What "&A添加" does with the text.
    void setSaver(Saver saver) { m_saver = std::move(saver); }
    // Empties the memo and shows the window modally, centred.
    void start();

    // "&A添加": the memo's text through the saver.
    void save();

private:
    QPlainTextEdit* DBMemo1 = nullptr;
    QPushButton* btadd = nullptr;
    QPushButton* LbSpeedButton1 = nullptr;
    AppContext& m_context;
    Saver m_saver;
    void saved(Saved result);
};

} // namespace tandrel
