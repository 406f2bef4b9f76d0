#include "app/remoteloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QStringList>

namespace {

QStringList pluginFolders() {
    const QString programDir = QCoreApplication::applicationDirPath();
    QStringList folders{QDir(programDir).filePath(QStringLiteral("../lib/vex640")),
                        QStringLiteral(VEX_PLUGIN_INSTALL_DIR)};
    // Only a program that runs from the build tree takes the build tree's plugin.
    const QString buildDir = QDir::cleanPath(QStringLiteral(VEX_BUILD_DIR));
    if (QDir::cleanPath(programDir).startsWith(buildDir + QLatin1Char('/')))
        folders << QStringLiteral(VEX_PLUGIN_BUILD_DIR);
    return folders;
}

}  // namespace

std::unique_ptr<RemoteSurface> loadRemoteSurface(QString* error) {
    QString reason = QStringLiteral("vex640-webremote.so was not found");
    for (const QString& folder : pluginFolders()) {
        const QString path = QDir(folder).filePath(QStringLiteral("vex640-webremote.so"));
        if (!QFileInfo::exists(path)) continue;
        // The loader stays: the plugin's code must outlive every remote it made.
        auto* loader = new QPluginLoader(path, QCoreApplication::instance());
        if (auto* factory = qobject_cast<RemoteSurfaceFactory*>(loader->instance()))
            return factory->create();
        reason = loader->errorString();
    }
    if (error != nullptr) *error = reason;
    return nullptr;
}
