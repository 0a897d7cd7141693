/*
 * Pairs the ambient light and fog members with the names they are described by.
 */
#include "engine/render/RenderSettings.h"

namespace engine {

void RenderSettings::DescribeFields(Fields& f) {
  f("ambientLight", ambientLight)("fog", fog)("fogColor", fogColor)(
      "fogStartDistance", fogStartDistance)("fogEndDistance", fogEndDistance);
}

}  // namespace engine
