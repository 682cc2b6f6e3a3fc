#include "layers/RasterGeoreference.h"

#include "layers/Layer.h"

RasterGeoreference* AsRasterGeoreference(Layer* layer)
{
    return dynamic_cast<RasterGeoreference*>(layer);
}
