#pragma once
// MaterialColorRef: a one-pointer accessor over a component material's four
// colours (emission, ambient, diffuse, specular; red, green, blue of each)
// and its alpha, so that colour editors never address the record's layout.
// It owns nothing, is copied by value and kept only for one call; the
// returned colour pointers stay valid as long as the material does and see
// every later write. A null material reads as null and ignores writes.
struct SD_Material;

class MaterialColorRef {
public:
    MaterialColorRef() = default;
    explicit MaterialColorRef(SD_Material* material) : material_(material) {}

    MaterialColorRef& select(SD_Material* material)
    {
        material_ = material;
        return *this;
    }

    float* ambient() const;
    float* diffuse() const;
    float* specular() const;
    float* emission() const;

    // Copy red, green and blue; the fourth float of the colour stays.
    void setAmbient(const float* rgb) const;
    void setDiffuse(const float* rgb) const;
    void setSpecular(const float* rgb) const;
    void setEmission(const float* rgb) const;

    // The material's alpha.
    void setValue(float alpha) const;

    // Shininess, the scalar after the four colours.
    float* shininess() const;

private:
    float* at(int place) const;
    void store(int place, const float* rgb) const;

    SD_Material* material_ = nullptr;
};
