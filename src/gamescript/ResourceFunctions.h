// The loaders behind the "gfx::" script functions, for the start-up's callers and the tools. Each
// file name is taken relative to the game folder and refused when it leads out of it; failures
// show the functions' error boxes.
#pragma once
#include <string>

// The resource name under which a model's texture set is kept: character 1, "tex", character 1,
// the model's file name, character 1, the texture name.
std::string G3DTextureKey(const char* file, const char* textureName);

// The images of "[TGAs]" / section into the image set of that name (made when missing; it stays,
// perhaps empty, when the load fails).
bool LoadGfxSection(const char* file, const char* section, const char* resourceName, bool greenAsTransparent);
// A font file's glyphs into the image set of that name, each at its character code.
bool LoadFontFile(const char* file, const char* resourceName);
// A model of "[meshes]" / section under the name, scaled, with its texture set; true at once when
// the name is loaded already.
bool LoadG3DModel(const char* file, const char* section, const char* resourceName, float scale);
// The same, but a model of that name is dropped first (its references made unresolved, its texture
// set with it; type rows that showed that texture get the new one or none) and read again. On
// failure the model is gone and the error box names the resource.
bool ReloadG3DModel(const char* file, const char* section, const char* resourceName, float scale);
