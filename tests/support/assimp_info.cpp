/*
 * Runs the external assimp command-line tool as a separate process with an argument list and a
 * two-minute limit, then reads its text report with regular expressions. assimp_info sums vertices
 * and triangles over the triangle meshes of the mesh table and collects the face total, the
 * material names and the texture references. assimp_opacities has assimp write an XML dump beside
 * the model and pairs each material's name with its opacity.
 */
#include "tests/support/assimp_info.h"

#include <QFile>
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
    const bool finished = p.waitForFinished(120000);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    // Both streams are kept in the report even when the run fails, so a failing test can print
    // them.
    r.output = out.toStdString() + QString::fromLocal8Bit(p.readAllStandardError()).toStdString();
    if (!finished || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return r;
    // For a line such as "  0 (x): [24 / 0 / 12 | triangle]" this captures 24 vertices, 12 faces
    // and the primitive type.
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
            r.mesh_faces.push_back(m.captured(2).toInt());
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
    const int refs = out.indexOf(QStringLiteral("\nTexture Refs:\n"));
    if (refs >= 0) {
        static const QRegularExpression texture_line(R"(^    '(.*)'$)", QRegularExpression::MultilineOption);
        // The section starts just after the 15-character "\nTexture Refs:\n" marker and ends at
        // the next blank line.
        const QString section = out.mid(refs + 15, out.indexOf(QStringLiteral("\n\n"), refs + 15) - refs - 15);
        for (auto ti = texture_line.globalMatch(section); ti.hasNext();)
            r.textures.push_back(ti.next().captured(1).toStdString());
    }
    r.meshes = meshes;
    r.ok = meshes > 0;
    return r;
}

std::map<std::string, double> assimp_opacities(const std::string& path)
{
    std::map<std::string, double> out;
    const QString xml = QString::fromStdString(path + ".assimp.xml");
    QProcess p;
    p.start("assimp", {"dump", QString::fromStdString(path), xml});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return out;
    QFile f(xml);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QString text = QString::fromUtf8(f.readAll());
    static const QRegularExpression name(R"re(key="\?mat\.name"[^>]*>\s*"([^"]*)")re");
    static const QRegularExpression opacity(R"re(key="\$mat\.opacity"[^>]*>\s*([-0-9.eE+]+))re");
    // Everything before the first <Material> tag is dropped. Blocks lacking a name or an opacity
    // add nothing to the map.
    for (const QString& block : text.split("<Material>").mid(1)) {
        const auto n = name.match(block);
        const auto o = opacity.match(block);
        if (n.hasMatch() && o.hasMatch())
            out[n.captured(1).toStdString()] = o.captured(1).toDouble();
    }
    return out;
}

} // namespace sylvo_test
