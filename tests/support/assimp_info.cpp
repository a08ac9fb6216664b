#include "tests/support/assimp_info.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace sylvo_test {

AssimpReport assimp_info(const std::string& path, const std::vector<std::string>& extra)
{
    AssimpReport r;
    QStringList args{"info", QString::fromStdString(path)};
    for (const std::string& a : extra)
        args << QString::fromStdString(a);
    QProcess p;
    p.start("assimp", args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return r;
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.output = out.toStdString() + QString::fromLocal8Bit(p.readAllStandardError()).toStdString();
    static const QRegularExpression mesh_line(R"(^\s+\d+ \(.*\): \[(\d+) / \d+ / (\d+) \| ([a-z ]+)\]$)",
                                              QRegularExpression::MultilineOption);
    auto it = mesh_line.globalMatch(out);
    int meshes = 0;
    while (it.hasNext()) {
        auto m = it.next();
        ++meshes;
        const QString type = m.captured(3).trimmed();
        if (type == "triangle") {
            r.vertices += m.captured(1).toInt();
            r.triangles += m.captured(2).toInt();
        } else if (type.contains("triangle")) {
            return r;
        }
    }
    static const QRegularExpression faces_line(R"(^Faces:\s+(\d+)$)", QRegularExpression::MultilineOption);
    if (auto m = faces_line.match(out); m.hasMatch())
        r.faces = m.captured(1).toInt();
    static const QRegularExpression material_line(R"(^    '(.*)' \(prop\))", QRegularExpression::MultilineOption);
    for (auto mi = material_line.globalMatch(out); mi.hasNext();)
        r.materials.push_back(mi.next().captured(1).toStdString());
    r.meshes = meshes;
    r.ok = meshes > 0;
    return r;
}

} // namespace sylvo_test
