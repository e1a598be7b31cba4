/*
 * Lays out, on an owner widget, the parts every record listing shares and ties them to one
 * RecordGridModel: the search key and its button, the grid, the counts row and the row moves. Each
 * widget is made with the owner as parent, and each connection uses the owner as its context, so
 * they all end with the owner. The count widgets follow the model's countsChanged and loaded
 * signals, while "全选" and the move buttons call into the model.
 */
#include "client/widgets/recordrows.h"

#include "client/widgets/named.h"
#include "client/widgets/recordgrid.h"
#include "client/widgets/recordgridmodel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tandrel {

RecordRows::RecordRows(QWidget* owner, RecordGridModel* model)
    : m_owner(owner)
    , m_model(model)
{ }

RecordRows::Search RecordRows::addSearch(QHBoxLayout* row, const char* keyName, int maxLength,
    const QString& keyCaption, const char* buttonName, std::function<void()> search)
{
    Search out;
    out.key = named(new QLineEdit(m_owner), keyName, keyCaption);
    out.key->setMaxLength(maxLength);
    out.button = named(new QPushButton(QStringLiteral("查找"), m_owner), buttonName);
    row->addWidget(out.key, 1);
    row->addWidget(out.button);
    // The button and Enter in the key both call `search`; each connection holds its own copy of
    // the function.
    QObject::connect(out.button, &QPushButton::clicked, m_owner, search);
    QObject::connect(out.key, &QLineEdit::returnPressed, m_owner, search);
    return out;
}

void RecordRows::placeGrid(QBoxLayout* into, RecordGrid* grid, const char* name, const QString& caption)
{
    named(grid, name, caption);
    // A grid that already has a model keeps it; only a grid without one is put over this builder's
    // model.
    if (!grid->gridModel())
        grid->setGridModel(m_model);
    into->addWidget(grid, 1);
}

QHBoxLayout* RecordRows::addCounts(
    QBoxLayout* into, Counters counters, const QString& between, const QString& after, bool clearWithChoice)
{
    auto* row = new QHBoxLayout;
    m_chooseAll = named(new QCheckBox(QStringLiteral("全选"), m_owner), "CheckBox1");
    row->addWidget(m_chooseAll);
    row->addWidget(new QLabel(QStringLiteral("共"), m_owner));
    // `show` writes a count into whichever kind of widget was made, so the one countsChanged
    // handler below serves both Counters.
    std::function<void(QWidget*, int)> show;
    QWidget* listed = nullptr;
    QWidget* chosen = nullptr;
    if (counters == Counters::Fields) {
        auto* l = named(new QLineEdit(QStringLiteral("0"), m_owner), "allmobno");
        auto* c = named(new QLineEdit(QStringLiteral("0"), m_owner), "selmobno");
        for (QLineEdit* e : { l, c }) {
            counter(e);
            e->setMaximumWidth(70);
        }
        listed = l;
        chosen = c;
        show = [](QWidget* w, int n) { static_cast<QLineEdit*>(w)->setText(QString::number(n)); };
    } else {
        listed = named(new QLabel(QStringLiteral("0"), m_owner), "allmobno");
        chosen = named(new QLabel(QStringLiteral("0"), m_owner), "selmobno");
        show = [](QWidget* w, int n) { static_cast<QLabel*>(w)->setText(QString::number(n)); };
    }
    row->addWidget(listed);
    row->addWidget(new QLabel(between, m_owner));
    row->addWidget(chosen);
    row->addWidget(new QLabel(after, m_owner));
    row->addStretch(1);
    into->addLayout(row);

    // The handlers capture these pointer copies rather than this, so they keep working after the
    // builder is gone, as when it is a local of a window's constructor.
    QCheckBox* all = m_chooseAll;
    RecordGridModel* model = m_model;
    QObject::connect(m_model, &RecordGridModel::countsChanged, m_owner,
        [listed, chosen, show, all, clearWithChoice](int listedCount, int chosenCount) {
            show(listed, listedCount);
            show(chosen, chosenCount);
            // Any change that leaves nothing chosen unticks "全选", such as a new load or unticking
            // the last row; nothing here ever ticks it back.
            if (clearWithChoice && chosenCount == 0)
                all->setChecked(false);
        });
    // A listing that could not be read has no count: the grid says why, and a 0 here would read as
    // a store that holds nothing.
    QObject::connect(m_model, &RecordGridModel::loaded, m_owner, [listed, chosen](bool ok) {
        if (ok)
            return;
        // This handler has no `show`, so qobject_cast tells the widget kind; the "-" stays until
        // the next countsChanged writes numbers.
        for (QWidget* w : { listed, chosen }) {
            if (auto* e = qobject_cast<QLineEdit*>(w))
                e->setText(QStringLiteral("-"));
            else
                static_cast<QLabel*>(w)->setText(QStringLiteral("-"));
        }
    });
    // clicked comes only from the user, so the setChecked(false) above does not call releaseAll a
    // second time.
    QObject::connect(all, &QCheckBox::clicked, m_owner, [model](bool on) {
        if (on)
            model->chooseAll();
        else
            model->releaseAll();
    });
    return row;
}

void RecordRows::addMoves(QHBoxLayout* row)
{
    auto* previous = named(new QPushButton(QStringLiteral("上一条"), m_owner), "btpv");
    auto* next = named(new QPushButton(QStringLiteral("下一条"), m_owner), "btnt");
    row->addWidget(previous);
    row->addWidget(next);
    RecordGridModel* model = m_model;
    // The moves go through the model, which owns the current row; the grid and the window learn of
    // the move through currentChanged.
    QObject::connect(previous, &QPushButton::clicked, m_owner, [model] { model->previous(); });
    QObject::connect(next, &QPushButton::clicked, m_owner, [model] { model->next(); });
}

} // namespace tandrel
