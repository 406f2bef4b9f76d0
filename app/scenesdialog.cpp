/*
 * Shows the scene file in a list and carries out the actions on it. The list is a picture of the
 * last reload(): save, rename and delete change the file by name, then reload and emit
 * scenesChanged(). The scene acted on comes from chosenName() and a new name from typedName();
 * outcomes go to the message line through say(), refused names beside the field. Recall sends
 * nothing itself: it emits recallRequested(), and the result comes back through
 * showRecallReport().
 */
#include "app/scenesdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "model/scene.h"
#include "settings/scenestore.h"

namespace {

// Only decides which rows get the tooltip; the shortcuts themselves belong to the window.
constexpr int kShortcutScenes = 9;  // Ctrl+1 to Ctrl+9

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// The model is kept by reference and read at each save, so it must outlive the dialog.
ScenesDialog::ScenesDialog(const vex::model::DeviceModel& model, std::string scenesPath,
                           QWidget* parent)
    : QDialog(parent), m_model(model), m_path(std::move(scenesPath)) {
    setObjectName(QStringLiteral("scenesDialog"));
    setWindowTitle(QStringLiteral("Scenes"));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("sceneList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* nameLabel = new QLabel(QStringLiteral("&Name:"), this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("sceneName"));
    // The field holds up to four times kMaxSceneNameChars; whether a name is acceptable is left to
    // checkName() in typedName().
    m_name->setMaxLength(4 * static_cast<int>(vex::SceneStore::kMaxSceneNameChars));
    nameLabel->setBuddy(m_name);
    m_nameError = new QLabel(this);
    m_nameError->setObjectName(QStringLiteral("sceneNameError"));
    m_nameError->setStyleSheet(QStringLiteral("color: #b00000;"));
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(m_nameError);

    m_save = new QPushButton(QStringLiteral("&Save current as..."), this);
    m_recall = new QPushButton(QStringLiteral("&Recall"), this);
    m_rename = new QPushButton(QStringLiteral("Re&name"), this);
    m_delete = new QPushButton(QStringLiteral("&Delete"), this);
    m_close = new QPushButton(QStringLiteral("&Close"), this);
    // No default button: Enter in the name field saves, as its button does.
    for (QPushButton* b : {m_save, m_recall, m_rename, m_delete, m_close}) b->setAutoDefault(false);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_save, m_recall, m_rename, m_delete}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(m_close);

    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(buttons);

    auto* volumes = new QLabel(
        QStringLiteral("Volumes are not part of a scene: they move by steps. Ctrl+1 to Ctrl+9 in "
                       "the window recall the first nine scenes."),
        this);
    volumes->setWordWrap(true);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("sceneMessage"));
    m_message->setWordWrap(true);
    m_problems = new QLabel(this);
    m_problems->setObjectName(QStringLiteral("sceneProblems"));
    m_problems->setWordWrap(true);
    // Problem texts quote the file, so anything in them that looks like markup must show as
    // written.
    m_problems->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(nameRow);
    layout->addWidget(volumes);
    layout->addWidget(m_message);
    layout->addWidget(m_problems);
    resize(460, 360);

    connect(m_save, &QPushButton::clicked, this, &ScenesDialog::saveCurrent);
    connect(m_name, &QLineEdit::returnPressed, this, &ScenesDialog::saveCurrent);
    connect(m_recall, &QPushButton::clicked, this, &ScenesDialog::recallChosen);
    connect(m_list, &QListWidget::itemActivated, this, &ScenesDialog::recallChosen);
    connect(m_rename, &QPushButton::clicked, this, &ScenesDialog::renameChosen);
    connect(m_delete, &QPushButton::clicked, this, &ScenesDialog::deleteChosen);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // The chosen scene's name, ready to be changed for a rename.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        const QString chosen = chosenName();
        // An empty choice, as when reload() clears the list, leaves the typed text alone.
        if (!chosen.isEmpty()) m_name->setText(chosen);
    });
    // Comes last: it fills the list and the problems label made above.
    reload();
}

void ScenesDialog::reload() {
    // Taken before the list is cleared, since the choice goes with its item.
    const QString keep = chosenName();
    vex::SceneFile file;
    std::string why;
    const auto loaded = vex::SceneStore::load(m_path, file, &why);
    QStringList problems;
    if (loaded == vex::ProfileFile::LoadResult::Failed) problems << fromStd(why);
    for (const std::string& p : file.problems) problems << fromStd(p);
    m_names.clear();
    m_list->clear();
    for (const vex::StoredScene& s : file.scenes) {
        const QString name = fromStd(s.name);
        m_names << name;
        auto* item = new QListWidgetItem(name, m_list);
        // chosenName() and selectName() read the name from here, not from the shown text.
        item->setData(Qt::UserRole, name);
        // The name is already in m_names, so the size is this scene's number: the third gets
        // Ctrl+3, the tenth no tooltip.
        if (m_names.size() <= kShortcutScenes)
            item->setToolTip(
                QStringLiteral("Ctrl+%1 in the window recalls it").arg(m_names.size()));
        // Read only for its problems and unknown keys; the scene's values are not shown.
        const vex::model::SceneReading reading = vex::model::readScene(s.values);
        for (const std::string& p : reading.problems)
            problems << QStringLiteral("%1: %2").arg(name, fromStd(p));
        for (const std::string& k : reading.unknownKeys)
            problems << QStringLiteral("%1: key %2 is no part of a scene; kept, not sent")
                            .arg(name, fromStd(k));
    }
    m_problems->setText(problems.join(QLatin1Char('\n')));
    m_problems->setVisible(!problems.isEmpty());
    // A scene that is gone from the file matches no row, so nothing is chosen afterwards.
    selectName(keep);
}

void ScenesDialog::selectName(const QString& name) {
    for (int row = 0; row < m_list->count(); ++row) {
        if (m_list->item(row)->data(Qt::UserRole).toString().compare(name, Qt::CaseInsensitive) ==
            0) {
            // Making the row current also selects it, which chosenName() asks for, and the
            // selection handler then puts its name in the field.
            m_list->setCurrentRow(row);
            return;
        }
    }
}

QString ScenesDialog::chosenName() const {
    const QListWidgetItem* item = m_list->currentItem();
    // An item can be current without being selected, for example when the list has just taken the
    // focus, so being current is not enough.
    return item != nullptr && item->isSelected() ? item->data(Qt::UserRole).toString() : QString();
}

QString ScenesDialog::typedName() {
    const QString name = m_name->text().trimmed();
    const std::string refusal = vex::SceneStore::checkName(name.toStdString());
    // Set on success too, where the empty refusal clears an earlier one.
    m_nameError->setText(fromStd(refusal));
    return refusal.empty() ? name : QString();
}

void ScenesDialog::say(const QString& text) {
    m_message->setText(text);
}

void ScenesDialog::saveCurrent() {
    const QString name = typedName();
    if (name.isEmpty()) return;
    const vex::model::Scene scene = vex::model::captureScene(m_model);
    if (scene.partCount() == 0) {
        say(
            QStringLiteral("Nothing to save: the panel has set none of a scene's parts since it "
                           "started."));
        return;
    }
    const vex::SaveResult saved = vex::SceneStore::save(
        m_path, name.toStdString(), vex::model::sceneValues(scene), vex::model::sceneKeys());
    if (!saved) {
        // The list and the typed name stay as they are, so the save can be tried again.
        say(QStringLiteral("Not saved: %1").arg(fromStd(saved.message)));
        return;
    }
    say(QStringLiteral("Saved \"%1\" (%2 parts).").arg(name).arg(scene.partCount()));
    reload();
    // reload() puts any earlier choice back, and its name into the field; this moves both on to
    // the saved scene.
    selectName(name);
    emit scenesChanged();
}

void ScenesDialog::recallChosen() {
    const QString name = chosenName();
    if (name.isEmpty()) {
        say(QStringLiteral("Choose a scene to recall."));
        return;
    }
    // Said before the signal: a recall that reports at once through showRecallReport() then
    // replaces this line instead of being hidden by it.
    say(QStringLiteral("Recalling \"%1\"; the status bar tells how it went.").arg(name));
    emit recallRequested(name);
}

void ScenesDialog::renameChosen() {
    const QString old = chosenName();
    if (old.isEmpty()) {
        say(QStringLiteral("Choose a scene to rename."));
        return;
    }
    const QString name = typedName();
    if (name.isEmpty()) return;
    // Read afresh: the list may be older than the file and does not hold the values to be copied.
    vex::SceneFile file;
    std::string why;
    if (vex::SceneStore::load(m_path, file, &why) == vex::ProfileFile::LoadResult::Failed) {
        say(QStringLiteral("Not saved: %1").arg(fromStd(why)));
        return;
    }
    // Points into file, which must stay unchanged until the save below has used the values.
    const vex::StoredScene* stored = file.find(old.toStdString());
    if (stored == nullptr) {
        say(QStringLiteral("\"%1\" is no longer in the file.").arg(old));
        reload();
        return;
    }
    // Sections match in any case: saving into another scene's section would overwrite it, and
    // into its own would be removed with the old name.
    if (file.find(name.toStdString()) != nullptr) {
        // Also the answer when only the case changes: "Morning" to "morning" finds the scene
        // itself.
        m_nameError->setText(QStringLiteral("a scene of that name exists"));
        return;
    }
    // Every key the section holds goes along, those no scene knows too.
    const vex::SaveResult saved =
        vex::SceneStore::save(m_path, name.toStdString(), stored->values, {});
    if (!saved) {
        say(QStringLiteral("Not saved: %1").arg(fromStd(saved.message)));
        return;
    }
    const vex::SaveResult removed = vex::SceneStore::remove(m_path, old.toStdString());
    if (!removed)
        say(QStringLiteral("Not saved: %1 (the scene is now under both names)")
                .arg(fromStd(removed.message)));
    else
        say(QStringLiteral("Renamed \"%1\" to \"%2\".").arg(old, name));
    // Done after a failed removal too, since the new section is in the file by then.
    reload();
    selectName(name);
    emit scenesChanged();
}

void ScenesDialog::deleteChosen() {
    const QString name = chosenName();
    if (name.isEmpty()) {
        say(QStringLiteral("Choose a scene to delete."));
        return;
    }
    QMessageBox ask(QMessageBox::Question, windowTitle(),
                    QStringLiteral("Delete the scene \"%1\"?").arg(name),
                    QMessageBox::Yes | QMessageBox::Cancel, this);
    ask.setObjectName(QStringLiteral("deleteSceneQuestion"));
    // Enter on the question keeps the scene, and so does closing it: only Yes goes on.
    ask.setDefaultButton(QMessageBox::Cancel);
    if (ask.exec() != QMessageBox::Yes) return;
    // Goes by the name taken before the question, whatever is chosen in the list by now.
    const vex::SaveResult removed = vex::SceneStore::remove(m_path, name.toStdString());
    if (!removed) {
        say(QStringLiteral("Not saved: %1").arg(fromStd(removed.message)));
        return;
    }
    say(QStringLiteral("Deleted \"%1\".").arg(name));
    reload();
    emit scenesChanged();
}
