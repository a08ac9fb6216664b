// The component-type records and the primitive: defaults, owner stamping,
// the whole life cycle of every kind, and property checks over random
// parameter values and key times.
#include "tests/model/record_kinds.h"

#include "model/type_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace record_kinds;

// Finds a field of a kind by a linear scan of its fields by name. If no field matches, it records
// a non-fatal failure and returns a placeholder, so the calling test keeps running and its later
// checks fail against that placeholder.
const Field& field(const Kind& k, const std::string& name)
{
    for (const Field& f : k.fields)
        if (name == f.name)
            return f;
    ADD_FAILURE() << k.name << " has no field " << name;
    // The placeholder is static so that the reference returned to the caller stays valid after
    // this function returns.
    static const Field none{"", P::I, 0, 1, false};
    return none;
}

// Owns one record made by a kind's make or copy, and hands it back to that kind's release when
// destroyed. A null rec means nothing is owned, so a test that releases a record by hand must set
// rec to nullptr to avoid a second release.
struct Record {
    const Kind* kind;
    void* rec;
    Record(const Kind& k, void* r) : kind(&k), rec(r) {}
    // A move leaves the source holding null, so only one of the two objects releases the record.
    Record(Record&& o) noexcept : kind(o.kind), rec(o.rec) { o.rec = nullptr; }
    ~Record()
    {
        if (rec)
            kind->release(rec);
    }
    // Copying is deleted because two owners of the same record would both release it.
    Record(const Record&) = delete;
};

// Returns count key times between 0 and 1 that strictly increase. It draws them with uniform,
// sorts them, and then lifts every value that is not above its predecessor to 0.01 past it. For
// example, {0.3, 0.3, 0.7} becomes {0.3, 0.31, 0.7}. A tie near the top can push the last time
// past 1: {0.995, 0.995} becomes {0.995, 1.005}.
std::vector<float> ascending_times(std::mt19937& rng, int count)
{
    std::vector<float> t(static_cast<size_t>(count));
    for (float& x : t)
        x = uniform(rng, 0, 1);
    std::sort(t.begin(), t.end());
    // Keys at one time are a case of their own (tested with the sampler).
    for (int i = 1; i < count; ++i)
        if (t[i] <= t[i - 1])
            t[i] = t[i - 1] + 0.01f;
    return t;
}

// Codes 1 to 18 must map to these names in both directions. Codes 0 and 19 must give no kind, and
// an unknown or null name must give code 0. Only Script is checked for a block name, and only
// Simple for having none.
TEST(TypeKinds, NamesCodesAndBlocks)
{
    // The name at index code - 1 belongs to that code.
    const char* names[] = {"Simple", "Horn", "Hydra", "Wreath", "MetaMesh", "FFD", "HyperPatch", "World",
                           "Tree", "Instance", "PhiBall", "Leaf", "Leaf_Heart", "Camera", "Revo", "Import",
                           "Script", "Prune"};
    for (int code = 1; code <= 18; ++code) {
        const SD_TypeKind* k = SD_type_kind(code);
        ASSERT_NE(k, nullptr);
        EXPECT_STREQ(k->name, names[code - 1]);
        EXPECT_EQ(SD_type_code(names[code - 1]), code);
    }
    EXPECT_EQ(SD_type_kind(0), nullptr);
    EXPECT_EQ(SD_type_kind(19), nullptr);
    EXPECT_EQ(SD_type_code("Kamera"), 0);
    EXPECT_EQ(SD_type_code(nullptr), 0);
    EXPECT_STREQ(SD_type_kind(SD_TYPE_SCRIPT)->block, "ScriptObject");
    EXPECT_EQ(SD_type_kind(SD_TYPE_SIMPLE)->block, nullptr);
}

// Each row gives a kind, a field and its expected defaults. For a Range field, a and b are begin
// and end, and min and max are begin_min and end_max. For the other field types, a is the value
// and b is unused.
TEST(TypeRecords, DefaultsOfEveryKind)
{
    const float pi = 3.14159f;
    struct Case {
        const char* kind;
        const char* field;
        float a, b; // value, or begin and end of a Range
        float min, max;
    };
    const Case cases[] = {
        {"Hydra", "fan", -pi, pi, -pi, pi},        {"Hydra", "twist", 0, 0, -pi, pi},
        {"Hydra", "spin", 0, 0, -pi, pi},          {"Hydra", "scale", 0, 0, -pi, pi},
        {"Hydra", "trans", 0, 0, -10, 10},         {"Hydra", "flap", 0, 0, -10, 10},
        {"Hydra", "number", 10, 0, 1, 100},        {"Wreath", "translation", 3, 0, 0, 10},
        {"Wreath", "number", 6, 0, 1, 100},        {"MetaMesh", "edge_points", 3, 0, 1, 200},
        {"MetaMesh", "edge_radius", 0.1f, 0, 0, 10}, {"Instance", "life", 1, 0, 0.01f, 1},
        {"Instance", "barrier", 1, 0, 0, 1},       {"Instance", "begin_rand_offset", 0, 0, 0, 1},
        {"Instance", "end_rand_offset", 0, 0, 0, 1}, {"PhiBall", "fan", 0, pi, 0, pi},
        {"PhiBall", "scale", 0, 0, -pi, pi},       {"PhiBall", "trans", 0, 0, -10, 10},
        {"PhiBall", "angle", 1, 1, -10, 10},       {"PhiBall", "radius", 0.5f, 0, 0, 10},
        {"PhiBall", "number", 50, 0, 1, 500},      {"PhiBall", "influence", 1, 0, 0, 1},
        {"Revo", "points", 5, 0, 3, 500},          {"Script", "number", 10, 0, 1, 500},
        {"Primitive", "texture_speed", 1, 0, 0, 1}, {"Primitive", "alpha", 1, 0, 0, 1},
        {"Primitive", "torus_minor", 0.2f, 0, 0, 1}, {"Primitive", "resolution", 1, 0, 1, 100},
        {"Primitive", "attractor_center", 0.1f, 0, 0, 1}, {"Primitive", "attractor_strength", 1, 0, -5, 5},
        {"Primitive", "attractor_hot_spot", 0, 0, -10, 10}, {"Primitive", "displace", 0, 0, -0.5f, 0.5f},
        {"Primitive", "texture_scale_s", 1, 0, 0.01f, 10}, {"Primitive", "texture_scale_t", 1, 0, 0.01f, 10},
        {"Primitive", "texture_shift_s", 0, 0, -10, 10}, {"Primitive", "texture_shift_t", 0, 0, -10, 10},
        {"Primitive", "points", 3, 0, 1, 200},     {"Primitive", "points2", 3, 0, 1, 200},
        {"Primitive", "color_select", 0.5f, 0, 0, 1},
        {"Horn", "shape", 0, 1.57f, -pi, pi},     {"Horn", "dense", 0, 0, -pi, pi},
        {"Horn", "scale", 1, 1, 0, 5},             {"Horn", "flap", 0, 0, -7, 7},
        {"Horn", "screw", 0, 0, -50, 50},          {"Horn", "steps", 1, 1, 1, 200},
        {"Horn", "knot_count", 3, 0, 2, 50},       {"Horn", "shape_knot_count", 5, 0, 3, 500},
        {"Horn", "segments", 20, 0, 1, 500},       {"Horn", "unnamed", 1, 0, 0, 1},
        {"Horn", "length", 1, 0, 0.001f, 20},      {"Horn", "move_scale", 20, 0, -1e10f, 1e10f},
        {"Tree", "knot_count", 3, 0, 2, 50},       {"Tree", "trans_z", 0, 0, -10, 10},
        {"Tree", "kruschtl_knots", 2, 0, 0, 10},   {"Tree", "len", 20, 0, 0, 200},
        {"Tree", "ini_scale", 1, 0, 0, 1},         {"Tree", "rand_fan", 0, 0, 0, 1},
        {"Tree", "segments", 19, 0, 1, 500},       {"Tree", "branch_num", 10, 0, 1, 100},
        {"Tree", "mult_branch_num", 1, 0, 1, 10},  {"Tree", "fork_num", 0, 0, 0, 50},
        {"Leaf", "move_scale", 1, 0, -1e10f, 1e10f}, {"Leaf", "length", 1, 0, 0.001f, 10},
        {"Leaf", "scale", 1, 0, -1, 20},           {"Leaf", "shape_knot_count", 6, 0, 3, 500},
        {"Leaf", "segments", 5, 0, 1, 500},        {"Leaf", "rad_deform", 0, 0, -1, 1},
        {"Leaf_Heart", "shape_y", 0, 0, -pi, pi},  {"Leaf_Heart", "shape_z", -2.2f, 0.9f, -pi, pi},
        {"Leaf_Heart", "scale", 1, 0, -1, 20},     {"Camera", "vector", 0, 0, -50, 50},
        {"Camera", "translation", 0, 0, -1e10f, 1e10f}, {"Camera", "view_point", 0, 0, -10000, 10000},
        {"Camera", "zoom", 30, 0, 0.1f, 1000},     {"Camera", "ratio", 1, 0, 0.5f, 2},
        {"Camera", "shift_right", 0, 0, -1, 1},    {"Camera", "shift_up", 0, 0, -1, 1},
        {"Camera", "near", -1, 0, -6, 6},          {"Camera", "far", 5, 0, -6, 6},
        {"Camera", "slice_number", 1, 0, 1, 50},   {"Camera", "slice_space", 0, 0, -50, 50},
        {"Camera", "slice_shift_x", 0, 0, -50, 50}, {"Camera", "slice_size", -10, 10, -100, 100},
        {"Camera", "occular_distance", 0.81f, 0, -1, 1}, {"Camera", "eye_plane", 0, 0, 0, 2000},
        {"Camera", "plane_origin", 50, 0, 0, 50},  {"HyperPatch", "field", 1, 0, 0, 100},
        {"HyperPatch", "basis", 3, 0, 3, 3},
    };
    // The kind is looked up by name in a fresh kinds() list. ASSERT_NE stops the whole test at the
    // first table row whose kind is missing.
    const std::vector<Kind> all = kinds();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + "." + c.field);
        const Kind* k = nullptr;
        for (const Kind& x : all)
            if (std::string(x.name) == c.kind)
                k = &x;
        ASSERT_NE(k, nullptr);
        // The record is owned by Record, so it is released even when a later assertion returns
        // early.
        Record r(*k, k->make());
        ASSERT_NE(r.rec, nullptr);
        const Field& f = field(*k, c.field);
        // Both members of a pair carry the default.
        for (int m = 0; m < f.members; ++m) {
            // Integer fields are compared exactly. Float fields are compared with EXPECT_FLOAT_EQ,
            // which allows a few units of rounding in the last place.
            switch (f.kind) {
            case P::I: {
                // at<T> addresses the field at its byte offset inside the record. Adding m steps
                // by whole IValues to the m-th member.
                const IValue* v = at<IValue>(r.rec, f.offset) + m;
                EXPECT_EQ(v->value, c.a);
                EXPECT_EQ(v->min, c.min);
                EXPECT_EQ(v->max, c.max);
                break;
            }
            case P::F: {
                const FValue* v = at<FValue>(r.rec, f.offset) + m;
                EXPECT_FLOAT_EQ(v->value, c.a);
                EXPECT_FLOAT_EQ(v->min, c.min);
                EXPECT_FLOAT_EQ(v->max, c.max);
                break;
            }
            case P::V3:
                // Only the x and z components of the m-th vector are checked against the row; y is
                // not looked at.
                for (const FValue* v : {&at<SD_FVec3>(r.rec, f.offset)[m].x, &at<SD_FVec3>(r.rec, f.offset)[m].z}) {
                    EXPECT_FLOAT_EQ(v->value, c.a);
                    EXPECT_FLOAT_EQ(v->min, c.min);
                    EXPECT_FLOAT_EQ(v->max, c.max);
                }
                break;
            case P::R: {
                // Only begin, end, begin_min and end_max are compared; begin_max and end_min are
                // left unchecked here.
                const Range* v = at<Range>(r.rec, f.offset) + m;
                EXPECT_FLOAT_EQ(v->begin, c.a);
                EXPECT_FLOAT_EQ(v->end, c.b);
                EXPECT_FLOAT_EQ(v->begin_min, c.min);
                EXPECT_FLOAT_EQ(v->end_max, c.max);
                break;
            }
            // The table has no rows for the other field types, so they fall through.
            default: break;
            }
        }
    }
}

// Checks defaults that are not parameter ranges: type names, strings, flags and owned pointers.
// Each record is held by a unique_ptr whose deleter is that kind's free function.
TEST(TypeRecords, PlainDefaults)
{
    std::unique_ptr<SD_MetaMesh, int (*)(SD_MetaMesh*)> mesh(SD_metamesh_new(), SD_metamesh_free);
    EXPECT_STREQ(mesh->type_name, "MetaMesh");
    EXPECT_STREQ(mesh->edge, "Default");
    ASSERT_NE(mesh->knots, nullptr);
    // A new MetaMesh owns an empty knot name list rather than a null pointer.
    EXPECT_EQ(SD_namelist_count(mesh->knots), 0);
    std::unique_ptr<SD_Instance, int (*)(SD_Instance*)> inst(SD_instance_new(), SD_instance_free);
    EXPECT_EQ(inst->embed, 1);
    // A single sum checks loop, repeat, loop_func and actual_life together.
    EXPECT_EQ(inst->loop + inst->repeat + inst->loop_func + inst->actual_life, 0);
    std::unique_ptr<SD_PhiBall, int (*)(SD_PhiBall*)> phi(SD_phiball_new(), SD_phiball_free);
    EXPECT_EQ(phi->flag, 1);
    std::unique_ptr<SD_Import, int (*)(SD_Import*)> imp(SD_import_new(), SD_import_free);
    EXPECT_EQ(imp->normalize, 1);
    EXPECT_EQ(imp->deformable, 0);
    EXPECT_EQ(imp->mesh, nullptr);
    EXPECT_STREQ(imp->file, "");
    std::unique_ptr<SD_Prune, int (*)(SD_Prune*)> prune(SD_prune_new(), SD_prune_free);
    EXPECT_EQ(prune->operation, 1);
    EXPECT_EQ(prune->method, 0);
    EXPECT_EQ(prune->outside, 0);
    std::unique_ptr<SD_Script, int (*)(SD_Script*)> script(SD_script_new(), SD_script_free);
    // A new Script has its environment allocated, but no text and no saved state.
    EXPECT_NE(script->env, nullptr);
    EXPECT_EQ(script->text, nullptr);
    EXPECT_EQ(script->saved, nullptr);
    std::unique_ptr<SD_Simple, int (*)(SD_Simple*)> simple(SD_simple_new(), SD_simple_free);
    EXPECT_STREQ(simple->type_name, "Simple");
}

// For every field marked stamped, each parameter must record its own byte offset inside the
// record, the kind's owner_flags and a fixed code for its parameter type. Fields without the stamp
// are skipped.
TEST(TypeRecords, EveryParameterKnowsItsPlaceInItsOwner)
{
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        Record r(k, k.make());
        ASSERT_NE(r.rec, nullptr);
        for (const Field& f : k.fields) {
            SCOPED_TRACE(f.name);
            if (!f.stamped)
                continue;
            switch (f.kind) {
            case P::I:
                for (int m = 0; m < f.members; ++m) {
                    const IValue* v = at<IValue>(r.rec, f.offset) + m;
                    // Member m must report f.offset + m * sizeof(IValue). For example, if f.offset
                    // were 64 and an IValue took 32 bytes, member 1 would have to report 96.
                    EXPECT_EQ(v->offset, static_cast<int>(f.offset + m * sizeof(IValue)));
                    EXPECT_EQ(v->owner_flags, k.owner_flags);
                    EXPECT_EQ(v->kind, 1);
                }
                break;
            case P::F:
                for (int m = 0; m < f.members; ++m) {
                    const FValue* v = at<FValue>(r.rec, f.offset) + m;
                    EXPECT_EQ(v->offset, static_cast<int>(f.offset + m * sizeof(FValue)));
                    EXPECT_EQ(v->owner_flags, k.owner_flags);
                    EXPECT_EQ(v->kind, 2);
                }
                break;
            case P::V3:
                // A V3 field is checked as three consecutive FValues. Only their offsets and owner
                // flags are compared, not their type codes.
                for (int c = 0; c < 3; ++c) {
                    const FValue* v = at<FValue>(r.rec, f.offset + c * sizeof(FValue));
                    EXPECT_EQ(v->offset, static_cast<int>(f.offset + c * sizeof(FValue)));
                    EXPECT_EQ(v->owner_flags, k.owner_flags);
                }
                break;
            case P::R:
            case P::R3:
                // An R3 field is three consecutive Ranges and an R field is one; each Range is
                // checked at its own offset.
                for (int c = 0; c < (f.kind == P::R3 ? 3 : 1); ++c) {
                    const Range* v = at<Range>(r.rec, f.offset + c * sizeof(Range));
                    EXPECT_EQ(v->offset, static_cast<int>(f.offset + c * sizeof(Range)));
                    EXPECT_EQ(v->owner_flags, k.owner_flags);
                    EXPECT_EQ(v->kind, 5);
                }
                break;
            case P::FC: {
                // A flat curve is stamped once, at the field's own offset.
                const SD_FlatCurve* c = at<SD_FlatCurve>(r.rec, f.offset);
                EXPECT_EQ(c->offset, static_cast<int>(f.offset));
                EXPECT_EQ(c->owner_flags, k.owner_flags);
                EXPECT_EQ(c->kind, 9);
                break;
            }
            // Control points, formula fields and name lists have no stamp check here.
            default: break;
            }
        }
    }
    // The primitive's placement carries its own bit and the transform's.
    std::unique_ptr<SD_Primitive, int (*)(SD_Primitive*)> p(SD_primitive_new("Undefined"), SD_primitive_free);
    // Only the transform's rotate x and scale z components are sampled for this check.
    EXPECT_EQ(p->transform->rotate.x.owner_flags, 12);
    EXPECT_EQ(p->transform->scale.z.owner_flags, 12);
}

// Null inputs must be refused with a null or zero result for every kind. Take-over is not
// exercised for Simple and Revo in this test.
TEST(TypeRecords, NullRecordsAreRefused)
{
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.copy(nullptr), nullptr);
        if (std::string(k.name) != "Simple" && std::string(k.name) != "Revo") {
            // Take-over returns 0 for a null source, a null target array or a zero count.
            EXPECT_EQ(k.take_over(nullptr, nullptr, 1), 0);
            Record r(k, k.make());
            EXPECT_EQ(k.take_over(r.rec, nullptr, 1), 0);
            void* none = nullptr;
            EXPECT_EQ(k.take_over(r.rec, &none, 0), 0);
            // A target array holding no record is simply passed over.
            EXPECT_EQ(k.take_over(r.rec, &none, 1), 1);
        }
        // Releasing null returns 0 instead of failing.
        EXPECT_EQ(k.release(nullptr), 0);
    }
}

// new, copy, interpolate, set to a sample, take-over and free in every
// order that undo, key copies and playback use; the sanitizers watch.
TEST(TypeRecords, LifeCycleOfEveryKind)
{
    // A fixed seed makes every run draw the same random records, so a failure can be reproduced.
    std::mt19937 rng(11);
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        // Four rounds give n = 1 + round * 7, that is 1, 8, 15 and 22 samples. The last
        // interpolate argument is round & 1, so it is set only in rounds 1 and 3.
        for (int round = 0; round < 4; ++round) {
            Record a(k, k.make());
            ASSERT_NE(a.rec, nullptr);
            randomise(rng, k, a.rec);
            Record b(k, k.copy(a.rec));
            ASSERT_NE(b.rec, nullptr);
            randomise(rng, k, b.rec);
            Record c(k, k.copy(b.rec));
            ASSERT_NE(c.rec, nullptr);
            // Record a is both the destination of the interpolation and its first key.
            void* keys[3] = {a.rec, b.rec, c.rec};
            const std::vector<float> times = ascending_times(rng, 3);
            const int n = 1 + round * 7;
            EXPECT_EQ(k.interpolate(a.rec, keys, times.data(), 3, n, round & 1), 1);
            // Interpolating again replaces the samples.
            EXPECT_EQ(k.interpolate(a.rec, keys, times.data(), 3, n, 0), 1);
            // Sampling is expected to succeed both at the last index, n - 1, and at n + 5, beyond
            // the sample count.
            EXPECT_EQ(k.sample(a.rec, n - 1), 1);
            EXPECT_EQ(k.sample(a.rec, n + 5), 1);
            // A copy of a record with samples, then the source gone.
            Record d(k, k.copy(a.rec));
            ASSERT_NE(d.rec, nullptr);
            // The targets include the source a itself, and take-over is still expected to succeed.
            void* targets[3] = {b.rec, a.rec, d.rec};
            EXPECT_EQ(k.take_over(a.rec, targets, 3), 1);
            // Comparing d's dump before and after a is released checks that d keeps nothing that
            // a's release frees.
            const std::string before = dump(k, d.rec);
            k.release(a.rec);
            // Clearing rec stops Record a from releasing the record a second time at the end of
            // the round.
            a.rec = nullptr;
            EXPECT_EQ(dump(k, d.rec), before);
            // d is interpolated again, now from two keys into four samples, with the first two key
            // times.
            void* keys2[2] = {d.rec, c.rec};
            EXPECT_EQ(k.interpolate(d.rec, keys2, times.data(), 2, 4, 0), 1);
            EXPECT_EQ(k.sample(d.rec, 2), 1);
        }
    }
}

// Keys that all hold the same record give every animated parameter
// constant samples equal to its value, and setting any sample keeps it.
TEST(TypeRecordProperties, ConstantKeysGiveConstantSamples)
{
    // Each kind gets 20 rounds from a fixed seed. Each round draws 1 to 5 keys and 1 to 30
    // samples; both bounds are inclusive.
    std::mt19937 rng(5);
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        for (int round = 0; round < 20; ++round) {
            Record r(k, k.make());
            randomise(rng, k, r.rec);
            const int count = std::uniform_int_distribution<int>(1, 5)(rng);
            const int n = std::uniform_int_distribution<int>(1, 30)(rng);
            const std::vector<float> times = ascending_times(rng, count);
            // Every key points at r itself, which is also the destination of the interpolation.
            std::vector<void*> keys(static_cast<size_t>(count), r.rec);
            const std::string before = dump(k, r.rec);
            ASSERT_EQ(k.interpolate(r.rec, keys.data(), times.data(), count, n, round & 1), 1);
            // A sample array must exist, hold exactly n samples and repeat the key value exactly,
            // with no rounding drift. An ASSERT inside the lambda returns only from the lambda, so
            // the loop over fields goes on after a failure.
            auto constant = [&](const SD_Samples* s, float value, const char* what) {
                ASSERT_NE(s, nullptr) << what;
                ASSERT_EQ(s->count, n) << what;
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(s->data[i], value) << what << " sample " << i;
            };
            // Each of the n sampled point lists must hold as many points as the key's list, and
            // each coordinate must be within 1e-5 of the key's.
            auto constant_lists = [&](PointList* const* samples, int count, const PointList* points,
                                      const char* what) {
                ASSERT_EQ(count, n) << what;
                for (int i = 0; i < n; ++i) {
                    ASSERT_EQ(samples[i]->count, points->count) << what;
                    for (int p = 0; p < points->count; ++p)
                        for (int a = 0; a < 3; ++a)
                            ASSERT_NEAR(samples[i]->points[p][a], points->points[p][a], 1e-5) << what;
                }
            };
            for (const Field& f : k.fields) {
                // Fields not marked animated get no samples to check.
                if (!f.animated)
                    continue;
                switch (f.kind) {
                case P::I: {
                    const IValue* v = at<IValue>(r.rec, f.offset);
                    // The integer value is compared in float, as the samples are floats.
                    constant(v->samples, static_cast<float>(v->value), f.name);
                    break;
                }
                case P::F: {
                    const FValue* v = at<FValue>(r.rec, f.offset);
                    constant(v->samples, v->value, f.name);
                    break;
                }
                case P::V3:
                    for (int c = 0; c < 3; ++c) {
                        const FValue* v = at<FValue>(r.rec, f.offset + c * sizeof(FValue));
                        constant(v->samples, v->value, f.name);
                    }
                    break;
                case P::R:
                case P::R3:
                    for (int c = 0; c < (f.kind == P::R3 ? 3 : 1); ++c) {
                        const Range* v = at<Range>(r.rec, f.offset + c * sizeof(Range));
                        // A Range samples both its begin and its end.
                        constant(v->begin_samples, v->begin, f.name);
                        constant(v->end_samples, v->end, f.name);
                    }
                    break;
                case P::CP: {
                    const SD_ControlPoints* c = at<SD_ControlPoints>(r.rec, f.offset);
                    constant_lists(c->samples, c->sample_count, c->points, f.name);
                    break;
                }
                case P::FC: {
                    const SD_FlatCurve* c = at<SD_FlatCurve>(r.rec, f.offset);
                    constant_lists(c->samples, c->sample_count, c->points, f.name);
                    break;
                }
                case P::FF: {
                    const SD_FormulaField* c = at<SD_FormulaField>(r.rec, f.offset);
                    // The three components of first are always sampled. The patch lists are
                    // checked only when samples were made.
                    for (const FValue* v : {&c->first.x, &c->first.y, &c->first.z})
                        constant(v->samples, v->value, f.name);
                    if (c->samples)
                        constant_lists(c->samples, c->sample_count, c->patch, f.name);
                    break;
                }
                // Name lists have nothing to sample.
                case P::NL: break;
                }
            }
            // The index runs from 0 to n + 2, so it may lie past the last sample.
            const int index = std::uniform_int_distribution<int>(0, n + 2)(rng);
            ASSERT_EQ(k.sample(r.rec, index), 1);
            // The values are where they were; only the samples were added.
            const std::string after = dump(k, r.rec);
            // Only the part of each dump before its first '#' is compared, so whatever the dump
            // writes from there on may differ. If a dump has no '#', find returns npos and the
            // whole string is compared.
            ASSERT_EQ(after.substr(0, after.find('#')), before.substr(0, before.find('#')));
        }
    }
}

// A copy holds the same value in every field, and owned parts of the same
// content; it shares nothing that either side releases.
TEST(TypeRecordProperties, CopyEqualsSourceFieldByField)
{
    // Each kind gets 20 rounds of a random record and its copy, from a fixed seed.
    std::mt19937 rng(7);
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        for (int round = 0; round < 20; ++round) {
            Record r(k, k.make());
            randomise(rng, k, r.rec);
            Record c(k, k.copy(r.rec));
            ASSERT_NE(c.rec, nullptr);
            // Equal dumps show equal content. The pointer checks below then show that owned parts
            // are separate objects.
            ASSERT_EQ(dump(k, c.rec), dump(k, r.rec));
            for (const Field& f : k.fields) {
                if (f.kind == P::F) {
                    const FValue* a = at<FValue>(r.rec, f.offset);
                    const FValue* b = at<FValue>(c.rec, f.offset);
                    // When the source has a formula, the copy must point to a different one. Only
                    // the first member of each F field is checked.
                    if (a->formula) {
                        ASSERT_NE(a->formula, b->formula) << f.name;
                    }
                }
                // The copy must own its own name list, not the source's.
                if (f.kind == P::NL) {
                    ASSERT_NE(*at<SD_NameList*>(r.rec, f.offset), *at<SD_NameList*>(c.rec, f.offset));
                }
            }
        }
    }
}

// Taking over a source's settings never changes the source.
TEST(TypeRecordProperties, TakeOverLeavesTheSourceAsItWas)
{
    // Each kind gets 20 rounds of a random source and two random targets, from a fixed seed.
    std::mt19937 rng(9);
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        for (int round = 0; round < 20; ++round) {
            Record s(k, k.make());
            Record t1(k, k.make());
            Record t2(k, k.make());
            randomise(rng, k, s.rec);
            randomise(rng, k, t1.rec);
            randomise(rng, k, t2.rec);
            const std::string before = dump(k, s.rec);
            // The target array includes the source itself and a null entry, and both are expected
            // to be passed over without changing the source.
            void* targets[4] = {t1.rec, s.rec, nullptr, t2.rec};
            ASSERT_EQ(k.take_over(s.rec, targets, 4), 1);
            ASSERT_EQ(dump(k, s.rec), before);
        }
    }
}

// Parameters marked to be clamped get flat tangents at a turning key even
// when the caller does not ask for clamping.
TEST(TypeRecords, ClampedParametersDoNotOvershootTheirKeys)
{
    std::unique_ptr<SD_Hydra, int (*)(SD_Hydra*)> h0(SD_hydra_new(), SD_hydra_free), h1(SD_hydra_new(), SD_hydra_free),
        h2(SD_hydra_new(), SD_hydra_free);
    std::unique_ptr<SD_Wreath, int (*)(SD_Wreath*)> w0(SD_wreath_new(), SD_wreath_free),
        w1(SD_wreath_new(), SD_wreath_free), w2(SD_wreath_new(), SD_wreath_free);
    // The keys 2, 9 and 8 at times 0, 0.5 and 1 rise and then fall, so the middle key is a turning
    // point. Hydra's number must stay at or below 9 over all 41 samples. Wreath's translation,
    // which is not clamped, is expected to go above 9.
    const float values[3] = {2, 9, 8};
    SD_Hydra* hs[3] = {h0.get(), h1.get(), h2.get()};
    SD_Wreath* ws[3] = {w0.get(), w1.get(), w2.get()};
    for (int i = 0; i < 3; ++i) {
        hs[i]->number[0].value = values[i];
        ws[i]->translation[0].value = values[i];
    }
    void* hk[3] = {hs[0], hs[1], hs[2]};
    void* wk[3] = {ws[0], ws[1], ws[2]};
    const float times[3] = {0, 0.5f, 1};
    // The last argument 0 means the caller does not ask for clamping.
    ASSERT_EQ(SD_hydra_interpolate(h0.get(), hk, times, 3, 41, 0), 1);
    ASSERT_EQ(SD_wreath_interpolate(w0.get(), wk, times, 3, 41, 0), 1);
    float hmax = 0, wmax = 0;
    for (int i = 0; i < 41; ++i) {
        hmax = std::max(hmax, h0->number[0].samples->data[i]);
        wmax = std::max(wmax, w0->translation[0].samples->data[i]);
    }
    EXPECT_LE(hmax, 9.0f);
    EXPECT_GT(wmax, 9.0f);
}

// After take-over, the target keeps its own values, and its bounds are taken from the source and
// then widened to hold those values. For fan, the target's begin of -2 and end of 2.5 stretch the
// source's bounds of -1 and 1 to -2 and 2.5. For number, the target's value of 10 lowers the
// source's minimum of 20 to 10, while the maximum stays at 30.
TEST(TypeRecords, TakeOverKeepsOwnValuesInsideTheSourcesBounds)
{
    std::unique_ptr<SD_Hydra, int (*)(SD_Hydra*)> s(SD_hydra_new(), SD_hydra_free), t(SD_hydra_new(), SD_hydra_free);
    s->fan[0].begin_min = -1;
    s->fan[0].begin_max = 1;
    s->fan[0].begin = 0.5f;
    t->fan[0].begin = -2;
    t->fan[0].end = 2.5f;
    s->number[0].min = 20;
    s->number[0].max = 30;
    t->number[0].value = 10;
    void* targets[1] = {t.get()};
    ASSERT_EQ(SD_hydra_take_over(s.get(), targets, 1), 1);
    EXPECT_FLOAT_EQ(t->fan[0].begin, -2);
    EXPECT_FLOAT_EQ(t->fan[0].begin_min, -2);
    EXPECT_FLOAT_EQ(t->fan[0].begin_max, 2.5f);
    EXPECT_FLOAT_EQ(t->fan[0].end_min, -2);
    EXPECT_FLOAT_EQ(t->number[0].value, 10);
    EXPECT_FLOAT_EQ(t->number[0].min, 10);
    EXPECT_FLOAT_EQ(t->number[0].max, 30);

    // For Instance, take-over copies the plain settings from the source.
    std::unique_ptr<SD_Instance, int (*)(SD_Instance*)> is(SD_instance_new(), SD_instance_free),
        it(SD_instance_new(), SD_instance_free);
    is->loop = 1;
    is->repeat = 1;
    is->loop_func = 1;
    is->actual_life = -3;
    is->embed = 0;
    is->barrier[0].value = 0.25f;
    it->barrier[0].value = 0.75f;
    // The source still has the default life of 1, so the target's 0.5 is expected to survive.
    it->life[0].value = 0.5f;
    void* itargets[1] = {it.get()};
    ASSERT_EQ(SD_instance_take_over(is.get(), itargets, 1), 1);
    EXPECT_EQ(it->loop, 1);
    EXPECT_EQ(it->repeat, 1);
    EXPECT_EQ(it->loop_func, 1);
    EXPECT_EQ(it->actual_life, -3);
    EXPECT_EQ(it->embed, 0);
    EXPECT_FLOAT_EQ(it->barrier[0].value, 0.25f); // replaced
    EXPECT_FLOAT_EQ(it->life[0].value, 0.5f);     // adopted: own value kept
}

// For n points, the angle is a = pi * i / (n - 1) - pi / 2, running from -pi/2 to pi/2. The
// expected x is cos(a), y is 0, and z is i / (n - 1) - 0.5, running from -0.5 to 0.5. For n = 5
// and i = 2, a is 0, so the point is x = 1, z = 0. Both the points list and the rest list must
// hold this profile.
TEST(RevoRecord, DefaultProfileIsAHalfCircle)
{
    for (int n : {3, 5, 8, 500}) {
        SCOPED_TRACE(n);
        std::unique_ptr<SD_Revo, int (*)(SD_Revo*)> r(SD_revo_new(), SD_revo_free);
        r->points[0].value = n;
        ASSERT_EQ(SD_revo_default_profile(r.get()), 1);
        for (const PointList* list : {r->shape_knots.points, r->shape_knots.rest}) {
            ASSERT_EQ(list->count, n);
            for (int i = 0; i < n; ++i) {
                double a = M_PI * i / (n - 1) - M_PI / 2;
                EXPECT_NEAR(list->points[i][0], std::cos(a), 1e-6);
                EXPECT_EQ(list->points[i][1], 0);
                EXPECT_NEAR(list->points[i][2], static_cast<double>(i) / (n - 1) - 0.5, 1e-6);
            }
        }
    }
    // A fresh Revo already holds the five-point profile, which matches the default of 5 points in
    // the defaults table.
    std::unique_ptr<SD_Revo, int (*)(SD_Revo*)> r(SD_revo_new(), SD_revo_free);
    ASSERT_EQ(r->shape_knots.points->count, 5);
    EXPECT_NEAR(r->shape_knots.points->points[2][0], 1, 1e-6);
    EXPECT_NEAR(r->shape_knots.points->points[2][2], 0, 1e-6);
    EXPECT_NEAR(r->shape_knots.points->points[0][2], -0.5, 1e-6);
    EXPECT_NEAR(r->shape_knots.points->points[4][2], 0.5, 1e-6);
}

// With one point, the only point is expected at x = 1, z = 0. With zero points, the call still
// returns 1 and leaves an empty list.
TEST(RevoRecord, OnePointTakesTheMiddleInsteadOfDividingByZero)
{
    std::unique_ptr<SD_Revo, int (*)(SD_Revo*)> r(SD_revo_new(), SD_revo_free);
    r->points[0].value = 1;
    ASSERT_EQ(SD_revo_default_profile(r.get()), 1);
    ASSERT_EQ(r->shape_knots.points->count, 1);
    EXPECT_EQ(r->shape_knots.points->points[0][0], 1);
    EXPECT_EQ(r->shape_knots.points->points[0][2], 0);
    r->points[0].value = 0;
    ASSERT_EQ(SD_revo_default_profile(r.get()), 1);
    EXPECT_EQ(r->shape_knots.points->count, 0);
}

// Resizing follows the points value, so both lists hold 9 points. Putting the profile into b gives
// b its own points list, but a rest list with the same content as a's. Take-over from a to b must
// then succeed.
TEST(RevoRecord, ResizeAndPutProfile)
{
    std::unique_ptr<SD_Revo, int (*)(SD_Revo*)> a(SD_revo_new(), SD_revo_free), b(SD_revo_new(), SD_revo_free);
    a->points[0].value = 9;
    ASSERT_EQ(SD_revo_resize_profile(a.get()), 1);
    EXPECT_EQ(a->shape_knots.points->count, 9);
    EXPECT_EQ(a->shape_knots.rest->count, 9);
    ASSERT_EQ(SD_revo_put_profile(b.get(), a.get()), 1);
    EXPECT_EQ(b->shape_knots.points->count, 9);
    EXPECT_NE(b->shape_knots.points, a->shape_knots.points);
    EXPECT_EQ(dump_list(b->shape_knots.rest), dump_list(a->shape_knots.rest));
    void* targets[1] = {b.get()};
    EXPECT_EQ(SD_revo_take_over(a.get(), targets, 1), 1);
}

} // namespace
