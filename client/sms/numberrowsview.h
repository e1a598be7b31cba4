#pragma once
// The rows of a long number list: a list view whose rows are edited in place with the keys the
// list takes, and whose Delete and Paste keys ask the number-list widget to delete the current line
// or to paste the clipboard's lines.
#include <QListView>
#include <QString>

namespace tandrel {

class NumberRowsView : public QListView {
    Q_OBJECT
public:
    // `keys`: the characters that may be typed (empty: any).
    NumberRowsView(QString keys, QWidget* parent = nullptr);

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

signals:
    void deleteRequested();
    void pasteRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_keys;
    bool m_readOnly = false;
};

} // namespace tandrel
