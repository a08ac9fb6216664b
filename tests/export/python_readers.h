#pragma once
// The independent readers of the DXF and VRML 1.0 exports, run with an
// argument vector (never a shell): ezdxf and Coin (pivy) through the
// Debian Python (tests/export/check_dxf.py, check_vrml.py), and
// view3dscene's tovrmlx3d, which exits 0 on errors and so is judged by
// what it reports.
#include "tests/support/paths.h"

#include <QProcess>
#include <QStringList>

#include <map>
#include <sstream>
#include <string>

namespace export_test {

struct ReaderRun {
    bool ok = false;
    std::string out; // standard output
    std::string err; // standard error
};

inline ReaderRun run_reader(const QString& program, const QStringList& args)
{
    ReaderRun r;
    QProcess p;
    p.start(program, args);
    const bool finished = p.waitForFinished(240000);
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    r.ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return r;
}

struct DxfSeen {
    ReaderRun run;
    std::map<std::string, int> layers; // 3DFACEs per layer
    double min[3] = {0, 0, 0}, max[3] = {0, 0, 0}; // $EXTMIN, $EXTMAX
    int faces = -1;
    bool has_box = false; // the box of the faces' corners, when there is a face
    double box[6] = {0, 0, 0, 0, 0, 0}; // min x y z, max x y z
};

inline DxfSeen ezdxf_read(const std::string& path)
{
    DxfSeen d;
    d.run = run_reader("/usr/bin/python3",
                       {QString::fromStdString(sylvo_test::source_path("tests/export/check_dxf.py")),
                        QString::fromStdString(path)});
    std::istringstream in(d.run.out);
    std::string key;
    while (in >> key) {
        if (key == "layer") {
            std::string name;
            int n = 0;
            in >> name >> n;
            d.layers[name] = n;
        } else if (key == "extmin") {
            in >> d.min[0] >> d.min[1] >> d.min[2];
        } else if (key == "extmax") {
            in >> d.max[0] >> d.max[1] >> d.max[2];
        } else if (key == "faces") {
            in >> d.faces;
        } else if (key == "box") {
            d.has_box = true;
            for (double& b : d.box)
                in >> b;
        } else {
            std::getline(in, key);
        }
    }
    return d;
}

struct VrmlSeen {
    ReaderRun run;
    long triangles = -1;
    double box[6] = {0, 0, 0, 0, 0, 0};
};

inline VrmlSeen pivy_read(const std::string& path)
{
    VrmlSeen v;
    v.run = run_reader("/usr/bin/python3",
                       {QString::fromStdString(sylvo_test::source_path("tests/export/check_vrml.py")),
                        QString::fromStdString(path)});
    std::istringstream in(v.run.out);
    std::string key;
    while (in >> key) {
        if (key == "triangles")
            in >> v.triangles;
        else if (key == "box")
            for (double& b : v.box)
                in >> b;
    }
    return v;
}

// What tovrmlx3d reports about the file (empty when it reads cleanly).
inline std::string tovrmlx3d_complaints(const std::string& path)
{
    const ReaderRun r = run_reader("tovrmlx3d", {QString::fromStdString(path)});
    return r.ok ? r.err : "tovrmlx3d failed: " + r.err;
}

} // namespace export_test
