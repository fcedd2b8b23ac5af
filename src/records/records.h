// Every record exchanged with the controller.
#pragma once

#include "records/autoscaling.h"
#include "records/catalog.h"
#include "records/deployment.h"
#include "records/instance.h"
#include "records/monitor.h"
#include "records/query.h"
#include "records/release.h"
#include "records/vexa.h"
