// Scratch folders for tests: a fresh folder under the system's temporary folder, removed with
// everything in it at the end, and a scope that makes a folder the working folder. Qt-free.
#pragma once

#include <string>
#include <string_view>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();  // removes the folder, also after permission changes inside it
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool isValid() const { return !m_path.empty(); }
    std::string path() const { return m_path; }
    std::string filePath(const std::string& name) const { return m_path + "/" + name; }
    // The folder's option.ini.
    std::string iniPath() const { return filePath("option.ini"); }
    // Writes option.ini as "[HostSet]\nHostIP=<host>\nHostPort=<port>\n".
    void writeIni(const std::string& host, const std::string& port) const;
    // Writes bytes to the named file (replacing it); false when that failed.
    bool writeFile(const std::string& name, std::string_view bytes) const;
    // The named file's bytes; empty when it cannot be read.
    std::string readFile(const std::string& name) const;

private:
    std::string m_path;
};

// Makes dir the working folder for the scope's lifetime, then goes back to the one before.
class WorkingDirectoryScope {
public:
    explicit WorkingDirectoryScope(const std::string& dir);
    ~WorkingDirectoryScope();
    WorkingDirectoryScope(const WorkingDirectoryScope&) = delete;
    WorkingDirectoryScope& operator=(const WorkingDirectoryScope&) = delete;

    // The change of folder succeeded.
    bool isValid() const { return m_entered; }

private:
    std::string m_previous;
    bool m_entered = false;
};
