// The puppet settings and the files that change them: the joint and tracker
// configurations and the tracker calibration.
#include "installation/puppet.h"

#include "installation/compute_settings.h"
#include "installation/figure_walk.h"
#include "installation/file_write.h"
#include "installation/puppet_settings.h"
#include "installation/text_numbers.h"
#include "report/report.h"

#include "runtime/text_reader.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Factor applied to each angle in puppet_ref_rotation_set.
constexpr double kDegreesToRadians = 0.017453293005625408;
constexpr double kBand = 0.011811023622047244; // 3/254: the filter passes nothing smaller
// Written by puppet_calibrate_trackers and read back by puppet_read_tracker_calibration; the name,
// spelling included, is what both sides use on disk.
const char* const kCalibrationFile = ".puppet_tracker_callibration";

// Fields not set here keep what PuppetSettings {} gives them. The three matrices start as
// identity.
PuppetSettings defaults()
{
    PuppetSettings s {};
    s.dimension_scale = 0.03f;
    s.range_skel_x_high = 300;
    M4_copy(s.ref_matrix, M4_identity);
    M4_copy(s.wrist_matrix, M4_identity);
    M4_copy(s.head_matrix, M4_identity);
    return s;
}

PuppetSettings settings = defaults();
PuppetOnce once {};

// What a configuration line gives: read, refused (told; the file reads on
// and its result is 0), failed (told; the file ends there), or not its word.
enum LineResult { kRead = 1, kRefused = 2, kFailed = 0, kOther = -1 };

// The n numbers of a statement, all read past; kRefused when one is not a
// finite number (each told with its line), the setting then stays.
int numbers_read(const char* keyword, float* out, int n)
{
    // Every number is read even after one fails, so the reader always ends up past the statement.
    // The call comes before && read so that it is never short-circuited.
    bool read = true;
    for (int k = 0; k < n; ++k)
        read = Text_setting_float_get(keyword, &out[k]) && read;
    return read ? kRead : kRefused;
}

// The keywords both configuration files know.
int shared_item(const std::string& word)
{
    float v[3] = {0, 0, 0};
    // FILTER lists the factor first and the exponent second, while puppet_filter_set takes
    // (exponent, factor). So "FILTER 2 1" sets factor 2 and exponent 1.
    if (word == "FILTER") {
        Text_word_get();
        const int r = numbers_read("FILTER", v, 2);
        if (r == kRead)
            puppet_filter_set(v[1], v[0]);
        return r;
    }
    if (word == "CLOSED_EYE_ELLIPSOID") {
        Text_word_get();
        const int r = numbers_read("CLOSED_EYE_ELLIPSOID", v, 3);
        // The three numbers are passed in reverse order of their place in the file.
        if (r == kRead)
            FIG_closed_eye_ellipsoid_set(v[2], v[1], v[0]);
        return r;
    }
    return kOther;
}

// "JOINT" name lowA highA [lowB highB] [On|Off]
int joint_line(FIG_Node* root)
{
    // Consumes the keyword, the name and two raw limits. A missing limit returns kFailed, which
    // ends the whole file.
    Text_word_get();
    const std::string name = Text_string_get();
    int range[4];
    if (!Text_int16_get(&range[0]) || !Text_int16_get(&range[1]))
        return 0;
    // Without a second range, range B copies range A.
    range[2] = range[0];
    range[3] = range[1];
    // A second range is told apart by its first digit.
    if (Text_char_peek() == '0' && (!Text_int16_get(&range[2]) || !Text_int16_get(&range[3])))
        return 0;
    // The joint stays enabled unless Off follows. Any other word is left unread, so config_read
    // takes it as the next statement's keyword.
    int enabled = 1;
    const std::string word = Text_word_peek();
    if (word == "On") {
        Text_word_get();
    } else if (word == "Off") {
        Text_word_get();
        enabled = 0;
        Report_out("NODE: %s set Off\n", name.c_str());
    }
    FIG_Node* joint = FIG_find_by_name(root, name.c_str());
    // An unknown name, or a node that is not a joint, fails the file instead of merely refusing
    // the line.
    if (FIG_node_type(joint) != FIG_JOINT) {
        Report_out("undefined joint: '%s'\n", name.c_str());
        return 0;
    }
    FIG_joint_raw_low_set(joint, range[0]);
    FIG_joint_raw_high_set(joint, range[1]);
    FIG_joint_raw_low_b_set(joint, range[2]);
    FIG_joint_raw_high_b_set(joint, range[3]);
    FIG_joint_enabled_set(joint, enabled);
    return 1;
}

// "TRACKER" name id: the id is the character code of the id word's first
// character (the sensor letter).
int tracker_line(FIG_Node* root)
{
    Text_word_get();
    const std::string name = Text_string_get();
    // For example, an id word of H stores the character code of 'H'.
    const unsigned char letter = static_cast<unsigned char>(Text_string_get()[0]);
    FIG_Node* tracker = FIG_find_by_name(root, name.c_str());
    if (FIG_node_type(tracker) != FIG_TRACKER) {
        Report_out("undefined tracker: '%s'\n", name.c_str());
        return 0;
    }
    FIG_tracker_id_set(tracker, letter);
    return 1;
}

// Tracker-file keywords. Any other word falls through to shared_item, so FILTER and
// CLOSED_EYE_ELLIPSOID work in both files.
int tracker_setting_line(const std::string& word)
{
    float v[3] = {0, 0, 0};
    if (word == "DIMENSION_SCALE") {
        Text_word_get();
        const int r = numbers_read("DIMENSION_SCALE", v, 1);
        if (r == kRead)
            settings.dimension_scale = v[0];
        return r;
    }
    if (word == "REFERENCE_ROTATION") {
        Text_word_get();
        const int r = numbers_read("REFERENCE_ROTATION", v, 3);
        if (r == kRead)
            puppet_ref_rotation_set(v[2], v[1], v[0]);
        return r;
    }
    if (word == "RANGE_SKEL_X") {
        Text_word_get();
        const int r = numbers_read("RANGE_SKEL_X", v, 2);
        if (r == kRead) {
            // RANGE_SKEL_X lists the high bound before the low one.
            settings.range_skel_x_high = v[0];
            settings.range_skel_x_low = v[1];
        }
        return r;
    }
    return shared_item(word);
}

// Lines of a configuration file until one begins with another word. A
// refused line is told and the lines after it are read; the result is 0
// then, as after a line that ends the file.
template <typename Line>
int config_read(const char* path, Line line)
{
    TextReaderScope scope; // the puppet may be made in the middle of another read
    if (!scope.ok() || !Text_open(path))
        return 0;
    // A refused line sets the result to 0 but reading goes on. kFailed returns at once, and the
    // first keyword that no handler knows ends the loop.
    int result = 1;
    for (;;) {
        const int r = line(std::string(Text_word_peek()));
        if (r == kFailed)
            return 0;
        if (r == kOther)
            break;
        if (r == kRefused)
            result = 0;
    }
    // A reader error noticed after the loop still turns an otherwise clean run into 0.
    return Text_failed() ? 0 : result;
}

// One calibration keyword and its target: matrix is set for the three matrix keywords and value
// for the others, never both.
struct CalibrationEntry {
    const char* keyword;
    float* matrix; // or
    float* value;
};

} // namespace

// Write access for other puppet code; puppet_settings gives the read-only view of the same object.
PuppetSettings& puppet_settings_mutable()
{
    return settings;
}

PuppetOnce& puppet_once()
{
    return once;
}

const PuppetSettings* puppet_settings()
{
    return &settings;
}

// Restores the defaults and the initial PuppetOnce state. Anything read from files is lost until
// it is read again.
void puppet_settings_reset()
{
    settings = defaults();
    once = PuppetOnce {};
}

// ------------------------------------------------------------------- filter

void puppet_filter_set(double exponent, double factor)
{
    settings.filter_exponent = exponent;
    settings.filter_factor = factor;
}

void puppet_filter_get(double* exponent, double* factor)
{
    if (exponent)
        *exponent = settings.filter_exponent;
    if (factor)
        *factor = settings.filter_factor;
}

// Smooths a step from old to new. Exponent 0 passes new through, a step of zero keeps old, a step
// over 1 jumps to new, and a step within kBand is ignored. Between those the step is scaled by
// exp(-factor*(1-d)^exponent), so larger steps pass more. Example: old 0, new 0.5, factor 2,
// exponent 1 gives 0.5*exp(-1), about 0.18.
double puppet_filter(double old_value, double new_value)
{
    if (settings.filter_exponent == 0.0)
        return new_value;
    const double d = std::fabs(new_value - old_value);
    // Written as !(d > 0.0) so that a NaN step also keeps the old value.
    if (!(d > 0.0))
        return old_value;
    if (d > 1.0)
        return new_value;
    if (d <= kBand)
        return old_value;
    // The difference passes through float, so the result has only float precision in the step.
    const float difference = static_cast<float>(new_value - old_value);
    return old_value +
           difference * std::exp(-settings.filter_factor * std::pow(1.0 - d, settings.filter_exponent));
}

void puppet_dimension_scale_set(float s)
{
    settings.dimension_scale = s;
}

void puppet_range_skel_x_set(float low, float high)
{
    settings.range_skel_x_low = low;
    settings.range_skel_x_high = high;
}

void puppet_ref_rotation_set(double x, double y, double z)
{
    // Built from identity on each call, so a second REFERENCE_ROTATION replaces the first instead
    // of adding to it.
    M4_rotate_xyz_post(settings.ref_matrix, M4_identity, x * kDegreesToRadians, y * kDegreesToRadians,
                       z * kDegreesToRadians);
}

// ------------------------------------------------------------ configuration

int puppet_read_joint_config_if_present(FIG_Node* root, const char* path)
{
    // A missing file counts as success, so the joints keep their current ranges.
    if (!Text_file_exists(path))
        return 1;
    return SD_puppet_read_joint_config(root, path);
}

int SD_puppet_read_joint_config(FIG_Node* root, const char* path)
{
    return config_read(path, [&](const std::string& word) {
        return word == "JOINT" ? joint_line(root) : shared_item(word);
    });
}

int SD_puppet_read_tracker_config(FIG_Node* root, const char* path)
{
    return config_read(path, [&](const std::string& word) {
        return word == "TRACKER" ? tracker_line(root) : tracker_setting_line(word);
    });
}

int SD_puppet_write_joint_config(FIG_Node* root, const char* path)
{
    // Writes only each joint's first raw range. Range B and On/Off are not written, so reading the
    // file back sets B equal to A and enables every listed joint.
    return FIG_file_write(path, [&](FILE* f) {
        std::fprintf(f, "\n");
        FIG_walk(root, [&](FIG_Node* node) {
            if (node->kind == FIG_JOINT)
                std::fprintf(f, "JOINT \"%s\" \t%d %d\n", node->name, FIG_joint_raw_low(node), FIG_joint_raw_high(node));
        });
        std::fprintf(f, "\n\n\n");
    });
}

// -------------------------------------------------------------- calibration

int puppet_write_tracker_calibration(const char* path)
{
    // Keyword order must match the entries table in puppet_parse_tracker_calibration. A reordered
    // keyword would be passed over on reading.
    return FIG_file_write(path, [&](FILE* f) {
        std::fprintf(f, "\nREF_MATRIX\n");
        Text_matrix_write(settings.ref_matrix, f);
        std::fprintf(f, "\nWRIST_MATRIX\n");
        Text_matrix_write(settings.wrist_matrix, f);
        std::fprintf(f, "\nHEAD_MATRIX\n");
        Text_matrix_write(settings.head_matrix, f);
        std::fprintf(f, "\n\n");
        std::fprintf(f, "JOINT_VALUE_HIP_ABDUCT      %g\n", settings.joint_value_hip_abduct);
        std::fprintf(f, "JOINT_VALUE_WRIST_ROLL      %g\n", settings.joint_value_wrist_roll);
        std::fprintf(f, "JOINT_VALUE_WRIST_ABDUCT    %g\n", settings.joint_value_wrist_abduct);
        std::fprintf(f, "JOINT_VALUE_WRIST_FLEXION   %g\n", settings.joint_value_wrist_flexion);
        std::fprintf(f, "INIT_TRANSLATION_WRIST_ROLL %g\n", settings.init_translation_wrist_roll);
        std::fprintf(f, "INIT_TRANSLATION_L_SHOULDER %g\n", settings.init_translation_l_shoulder);
        std::fprintf(f, "INIT_TRANSLATION_R_SHOULDER %g\n", settings.init_translation_r_shoulder);
        std::fprintf(f, "\n\n\n");
    });
}

int puppet_parse_tracker_calibration(const char* path)
{
    if (!path || !Text_file_exists(path))
        return 0; // no calibration yet: the settings stay
    // Reads into a copy, so a refused file leaves settings untouched; settings change only at the
    // end, and all together.
    PuppetSettings read = settings;
    const CalibrationEntry entries[] = {
        {"REF_MATRIX", read.ref_matrix, nullptr},
        {"WRIST_MATRIX", read.wrist_matrix, nullptr},
        {"HEAD_MATRIX", read.head_matrix, nullptr},
        {"JOINT_VALUE_HIP_ABDUCT", nullptr, &read.joint_value_hip_abduct},
        {"JOINT_VALUE_WRIST_ROLL", nullptr, &read.joint_value_wrist_roll},
        {"JOINT_VALUE_WRIST_ABDUCT", nullptr, &read.joint_value_wrist_abduct},
        {"JOINT_VALUE_WRIST_FLEXION", nullptr, &read.joint_value_wrist_flexion},
        {"INIT_TRANSLATION_WRIST_ROLL", nullptr, &read.init_translation_wrist_roll},
        {"INIT_TRANSLATION_L_SHOULDER", nullptr, &read.init_translation_l_shoulder},
        {"INIT_TRANSLATION_R_SHOULDER", nullptr, &read.init_translation_r_shoulder},
    };
    {
        TextReaderScope scope;
        if (!scope.ok() || !Text_open(path))
            return 0;
        // One pass in the written order: a keyword out of order is not read.
        for (const CalibrationEntry& e : entries) {
            if (std::strcmp(Text_word_peek(), e.keyword) != 0)
                continue;
            Text_word_get();
            // A number missing from a matrix would leave zeros in it: the whole file is refused.
            if (e.matrix ? !Text_finite_matrix_get(e.matrix, true) : !Text_setting_float_get(e.keyword, e.value))
                return 0;
        }
        if (Text_failed())
            return 0;
        // Trailing text is reported, but the values read before it are kept.
        if (!Text_eof()) {
            const int line = Text_line_number();
            // When the peeked word is empty, the next token is taken so the message can name what
            // stopped the reading.
            const std::string word = *Text_word_peek() ? Text_word_peek() : Text_token_get();
            Report_err("Line %d: '%s' out of place: the calibration is read no further !!!\n", line, word.c_str());
        }
    }
    settings = read;
    return 1;
}

// Applies the stored calibration to the skeleton. Without a calibration file the current settings
// are used. A translation of 0 is not applied, so 0 means "leave the length as it is".
void puppet_read_tracker_calibration(FIG_Node* skeleton)
{
    puppet_parse_tracker_calibration(kCalibrationFile);
    FIG_Node* hip_abduct = FIG_find_by_id(skeleton, PUPPET_TRACKER_HIP_ABDUCT);
    FIG_joint_value_set(hip_abduct, settings.joint_value_hip_abduct);
    // The roll joint is looked up below the hip abduct joint, not from the skeleton root.
    FIG_Node* roll = FIG_find_by_id(hip_abduct, PUPPET_TRACKER_ROLL);
    FIG_joint_value_set(roll, settings.joint_value_wrist_roll);
    if (settings.init_translation_wrist_roll != 0.0f)
        FIG_tsf_length_set(roll, settings.init_translation_wrist_roll);
    FIG_joint_value_set(FIG_find_by_id(skeleton, PUPPET_TRACKER_FLEXION), settings.joint_value_wrist_abduct);
    FIG_joint_value_set(FIG_find_by_id(skeleton, PUPPET_TRACKER_ABDUCT), settings.joint_value_wrist_flexion);
    if (settings.init_translation_l_shoulder != 0.0f)
        FIG_tsf_length_set(FIG_find_by_id(skeleton, 7), settings.init_translation_l_shoulder);
    if (settings.init_translation_r_shoulder != 0.0f)
        FIG_tsf_length_set(FIG_find_by_id(skeleton, 17), settings.init_translation_r_shoulder);
}

// Takes the current pose as the calibration. It samples the sensors, stores the inverse rotation
// of the wrist sensor and, relative to it, the head sensor turned a quarter turn about z, records
// joint values and lengths, and writes the calibration file.
void puppet_calibrate_trackers(FIG_Node* root)
{
    constexpr float kQuarterTurn = 1.5707963705062866f;
    puppet_update_sensors(root);
    float m[16], h[16], turned[16];
    if (FIG_Node* wrist = FIG_find_by_id(root, PUPPET_WRIST_TRACKER)) {
        // A tracker without a sensor matrix is treated as identity.
        M4_copy(m, FIG_tracker_sensor(wrist) ? FIG_tracker_sensor(wrist) : M4_identity);
        // Zeroing the translation column keeps only rotation, so the stored inverse undoes
        // orientation and not position.
        m[12] = m[13] = m[14] = 0.0f;
        M4_invert(settings.wrist_matrix, m);
    }
    if (FIG_Node* head = FIG_find_by_id(root, PUPPET_HEAD_TRACKER)) {
        M4_copy(h, FIG_tracker_sensor(head) ? FIG_tracker_sensor(head) : M4_identity);
        h[12] = h[13] = h[14] = 0.0f;
        // The head rotation is first expressed in the wrist's calibrated frame, then turned, then
        // inverted.
        M4_mult(m, settings.wrist_matrix, h);
        M4_rotate_xyz_post(turned, m, 0, 0, kQuarterTurn);
        M4_invert(settings.head_matrix, turned);
    }
    settings.joint_value_hip_abduct = static_cast<float>(FIG_joint_value(FIG_find_by_id(root, PUPPET_TRACKER_HIP_ABDUCT)));
    settings.joint_value_wrist_roll = static_cast<float>(FIG_joint_value(FIG_find_by_id(root, PUPPET_TRACKER_ROLL)));
    settings.joint_value_wrist_abduct = static_cast<float>(FIG_joint_value(FIG_find_by_id(root, PUPPET_TRACKER_FLEXION)));
    settings.joint_value_wrist_flexion = static_cast<float>(FIG_joint_value(FIG_find_by_id(root, PUPPET_TRACKER_ABDUCT)));
    settings.init_translation_wrist_roll = FIG_tsf_length(FIG_find_by_id(root, PUPPET_TRACKER_ROLL));
    settings.init_translation_l_shoulder = FIG_tsf_length(FIG_find_by_id(root, 7));
    settings.init_translation_r_shoulder = FIG_tsf_length(FIG_find_by_id(root, 17));
    // Written at once, so the next puppet_read_tracker_calibration restores this pose.
    puppet_write_tracker_calibration(kCalibrationFile);
}
