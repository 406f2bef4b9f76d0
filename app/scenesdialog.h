// The Scenes dialog: the scenes of scenes.ini, and saving what the panel has set as a new one.
//
// The list shows the file's scenes in its order (the first nine also recalled by Ctrl+1 to
// Ctrl+9 in the window). "Save current as..." keeps what the panel has set since it started
// (captureScene of the sent model) under the name typed in the field; a name the store refuses is
// refused beside the field, a panel that has set none of a scene's parts saves nothing, and a
// name already in the file is replaced with the new contents. "Recall" asks the window to recall
// the chosen scene. "Rename" gives the chosen scene the typed name: it is saved under the new
// name first and removed under the old one only then, so a failure never loses it; a name that
// another scene has (in any case) is refused. "Delete" asks first. A save that fails says "Not
// saved: REASON". What the file holds that no scene reads (bad sections, unknown keys, values
// out of range) is listed under the scenes.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vex::model {
struct DeviceModel;
}

class ScenesDialog : public QDialog {
    Q_OBJECT
public:
    ScenesDialog(const vex::model::DeviceModel& model, std::string scenesPath,
                 QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    QLineEdit* nameEdit() const { return m_name; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* recallButton() const { return m_recall; }
    QPushButton* renameButton() const { return m_rename; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* closeButton() const { return m_close; }
    // Beside the name field: why the typed name was refused; empty otherwise.
    QLabel* nameErrorLabel() const { return m_nameError; }
    // The outcome of the last action ("Not saved: REASON", "Saved \"Morning\"").
    QLabel* messageLabel() const { return m_message; }
    // What the file holds that is not read as a scene.
    QLabel* problemsLabel() const { return m_problems; }
    // The scene names as listed.
    QStringList sceneNames() const { return m_names; }

    // Reads the file again and lists its scenes.
    void reload();
    // How a recall asked for here went (the window's runner), on the message line.
    void showRecallReport(const QString& text) { say(text); }

signals:
    void recallRequested(const QString& name);
    // A save, rename or delete changed the file.
    void scenesChanged();

private:
    void saveCurrent();
    void recallChosen();
    void renameChosen();
    void deleteChosen();
    QString chosenName() const;
    // The typed name, or "" after saying beside the field why it cannot be one.
    QString typedName();
    void say(const QString& text);
    void selectName(const QString& name);

    const vex::model::DeviceModel& m_model;
    const std::string m_path;
    QStringList m_names;
    QListWidget* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_nameError = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_problems = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_recall = nullptr;
    QPushButton* m_rename = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_close = nullptr;
};
