#pragma once

class Layer;
class LayerGroup;

// The classes behind the type keywords of layer blocks. Each format,
// raster and service library registers its keywords at start; groups and
// "VectorLog" are registered by the layer library itself. make builds an
// empty layer of the class, given the group it will join (for the map's
// grid); the factory then sets typeCode when it is not 0.
using LayerMaker = Layer* (*)(LayerGroup* group);

// Registers or replaces a keyword (compared without regard to case). False
// when the table is full or an argument is missing.
bool RegisterLayerClass(const char* keyword, LayerMaker make, int typeCode);
// Forgets a keyword; tests put the table back as it was.
void UnregisterLayerClass(const char* keyword);
// A new empty layer of the keyword's class, with its type set; null when the
// keyword is not registered.
Layer* CreateLayer(const char* keyword, LayerGroup* group);
// The built-in keywords: "LayerGroup", "LayerGroupPrivate".
void RegisterGroupClasses();
