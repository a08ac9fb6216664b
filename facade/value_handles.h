#pragma once
// Handles over the animatable value records of model/param.h and the
// transform group: the data editors write through them into the model of
// the key they are bound to. Setters store unchecked (no clamping, no
// follower update); a null handle must not be written through.
#include "facade/handle.h"
#include "model/compound_param.h"
#include "model/param.h"

#include <cstdint>

class svFloatValue : public svHandle<FValue> {
public:
    using svHandle::svHandle;
    float value() const { return p_->value; }
    float min() const { return p_->min; }
    float max() const { return p_->max; }
    void setValue(float v) const { p_->value = v; }
    void setMin(float v) const { p_->min = v; }
    void setMax(float v) const { p_->max = v; }
    // The word after max, carried along uninterpreted.
    void setFourth(int32_t w) const { p_->style = w; }
};

class svIntValue : public svHandle<IValue> {
public:
    using svHandle::svHandle;
    int value() const { return p_->value; }
    int min() const { return p_->min; }
    int max() const { return p_->max; }
    void setValue(int v) const { p_->value = v; }
    void setMin(int v) const { p_->min = v; }
    void setMax(int v) const { p_->max = v; }
};

class svRangeValue : public svHandle<Range> {
public:
    using svHandle::svHandle;
    float begin() const { return p_->begin; }
    float end() const { return p_->end; }
    void setBegin(float v) const { p_->begin = v; }
    void setEnd(float v) const { p_->end = v; }
    void setValues(float begin, float end) const
    {
        p_->begin = begin;
        p_->end = end;
    }
    // One bound for both ends.
    void setMin(float v) const { p_->begin_min = p_->end_min = v; }
    void setMax(float v) const { p_->begin_max = p_->end_max = v; }
    void setFunctionWord(int16_t w) const { p_->func_code = w; }
    // The shaping function of the argument, else the argument itself.
    float evaluate(float x) const
    {
        return p_->func ? static_cast<float>(p_->func(x, p_->formula)) : x;
    }
};

class svTransform : public svHandle<SD_Transform> {
public:
    using svHandle::svHandle;
    int update() const { return SD_transform_update(p_); }
};
