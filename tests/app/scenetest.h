// What the scene tests of the window share: a scene file written by hand, the strings its
// recall must send (from the model's own plan), presses on the window's pages by label, and the
// Scenes dialog reached through the window menu's entry.
#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/mainwindow.h"
#include "app/scenesdialog.h"
#include "model/scene.h"
#include "pages/controlpage.h"
#include "pages/core/labels.h"
#include "settings/scenestore.h"
#include "skin/skinbutton.h"
#include "tests/app/apptest.h"

namespace scenetest {

constexpr int kSignal = 1000, kPreview = 1002, kOutput = 1003;

// Three scenes; Morning holds six parts, so its recall sends at least six strings.
inline const std::string kScenesIni =
    "; the panel's scenes\r\n"
    "[Morning]\r\nmain=DVI\r\npreview=CV 1\r\npip=VGA\r\neffect=Fade-in Fade-out\r\n"
    "speed=30\r\nmute-mic=on\r\n"
    "[Night]\r\nmain=YPbPr 1\r\nborder=off\r\n"
    "[Odd]\r\nmain=VGA\r\nborder=on\r\npip-h-size=150\r\nhue=7\r\n";

// The scene of that name in the folder's scenes.ini, as the store and the model read it.
inline vex::model::SceneReading readStored(const std::string& name) {
    vex::SceneFile file;
    vex::SceneStore::load(MainWindow::scenesPath(), file);
    const vex::StoredScene* s = file.find(name);
    return s ? vex::model::readScene(s->values) : vex::model::SceneReading{};
}

inline std::vector<vex::model::RecallStep> planOf(const std::string& name) {
    return vex::model::recallPlan(readStored(name).scene);
}

inline std::string bytesOf(const std::vector<vex::model::RecallStep>& plan, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < plan.size(); ++i) out += plan[i].text;
    return out;
}

// The parts of the plan from `from` on, once each, as the runner names them.
inline QString partKeys(const std::vector<vex::model::RecallStep>& plan, std::size_t from) {
    QStringList keys;
    for (std::size_t i = from; i < plan.size(); ++i) {
        const QString key = QString::fromLatin1(vex::model::scenePartKey(plan[i].part));
        if (!keys.contains(key)) keys << key;
    }
    return keys.join(QStringLiteral(", "));
}

inline SkinButton* buttonLabelled(ControlPage* page, const QString& label) {
    for (const vex::ButtonDef& b : page->def().buttons)
        if (QString::fromStdString(vex::oneLine(b.label)) == label) return page->button(b.id);
    return nullptr;
}

// Real clicks: the navigation button, then each labelled button of its page.
inline bool pressOn(MainWindow* window, int nav, const QStringList& labels) {
    QTest::mouseClick(window->navButton(nav), Qt::LeftButton);
    ControlPage* page = window->pageForButton(nav);
    if (page == nullptr || !page->isVisible()) return false;
    for (const QString& label : labels) {
        SkinButton* b = buttonLabelled(page, label);
        if (b == nullptr) return false;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    return true;
}

// Selects the listed scene by a click on its row.
inline bool clickScene(ScenesDialog* dialog, const QString& name) {
    QListWidget* list = dialog->list();
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        if (item->data(Qt::UserRole).toString() != name) continue;
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(item).center());
        return dialog->list()->currentItem() == item && item->isSelected();
    }
    return false;
}

// Replaces the name field's text as a user does: click, select all, type.
inline void typeName(ScenesDialog* dialog, const QString& text) {
    QTest::mouseClick(dialog->nameEdit(), Qt::LeftButton);
    QTest::keyClick(dialog->nameEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog->nameEdit(), text);
}

// Opens the dialog by the window menu's entry and runs `act` on it while it is shown; the
// dialog is closed after. False when it did not show.
inline bool withScenesDialog(MainWindow* window, const std::function<void(ScenesDialog*)>& act) {
    bool seen = false;
    apptest::whenShown<ScenesDialog>([&](ScenesDialog* d) {
        seen = true;
        act(d);
        QTest::mouseClick(d->closeButton(), Qt::LeftButton);
    });
    window->scenesAction()->trigger();
    return QTest::qWaitFor([&] { return seen && QApplication::activeModalWidget() == nullptr; },
                           30000);
}

}  // namespace scenetest
