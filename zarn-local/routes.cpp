#include "service.h"

namespace morva::zarnlocal {

Router ApiRouter() {
  Router r;
  AddVexaRoutes(r);
  AddReleaseRoutes(r);
  AddDeploymentRoutes(r);
  AddInstanceRoutes(r);
  AddLogRoutes(r);
  AddCatalogRoutes(r);
  AddImageRoutes(r);
  AddMonitorDescExecRoutes(r);
  AddAutoscalingRoutes(r);
  return r;
}

}  // namespace morva::zarnlocal
