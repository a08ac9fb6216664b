#pragma once
// Renders a POV-Ray scene fragment of ours with the independent renderer
// `povray` (run with an argument vector, never a shell): a wrapper scene
// declares a light, a default texture and one texture per texture name
// the fragment uses (the caller's where it gives one), includes the
// fragment and places its Model.
#include "tests/support/paths.h"

#include <QProcess>
#include <QStringList>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace export_test {

struct PovRender {
    bool ok = false;     // exit 0 and a non-empty image
    std::string output;  // what povray printed
    std::string image;   // the PNG written
};

// The texture names the fragment uses.
inline std::set<std::string> pov_textures(const std::string& text)
{
    std::set<std::string> names;
    const std::regex use("texture \\{ ([A-Za-z_][A-Za-z0-9_]*) \\}");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), use); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// Renders dir/name (a fragment) at size x size into dir/name.png;
// textures maps a texture name to its declaration, e.g.
// "texture { pigment { rgb <1, 0, 0> } }".
inline PovRender povray_render(const std::string& dir, const std::string& name, int size = 64,
                               const std::map<std::string, std::string>& textures = {})
{
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string wrapper = name + ".wrap.pov";
    {
        std::ofstream w(dir + "/" + wrapper);
        w << "#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n"
          << "light_source { <-300, -1000, 1000> color rgb 1 }\n"
          << "#default { texture { pigment { rgb <0.8, 0.8, 0.8> } finish { ambient 0.3 diffuse 0.7 } } }\n";
        int k = 0;
        for (const std::string& t : pov_textures(text.str())) {
            const auto given = textures.find(t);
            if (given != textures.end())
                w << "#declare " << t << " = " << given->second << "\n";
            else
                w << "#declare " << t << " = texture { pigment { rgb <" << (k++ % 3) * 0.4 + 0.2
                  << ", 0.5, 0.3> } finish { ambient 0.3 diffuse 0.7 } }\n";
        }
        w << "#include \"" << name << "\"\nobject { Model }\n";
    }
    PovRender r;
    r.image = dir + "/" + name + ".png";
    std::remove(r.image.c_str());
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(dir));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("povray", QStringList{QString::fromStdString("+I" + wrapper), QString::fromStdString("+O" + name + ".png"),
                                  "+FN", "-D", "-V", QString("+W%1").arg(size), QString("+H%1").arg(size)});
    const bool finished = p.waitForFinished(240000);
    r.output = p.readAll().toStdString();
    std::ifstream png(r.image, std::ios::binary | std::ios::ate);
    r.ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && png && png.tellg() > 0;
    return r;
}

} // namespace export_test
