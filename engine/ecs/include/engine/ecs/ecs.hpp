// Everything of the application framework in one include.
#pragma once

#include "engine/ecs/access.hpp"
#include "engine/ecs/app.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/ecs/component_fns.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/label.hpp"
#include "engine/ecs/message.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ecs/schedule.hpp"
#include "engine/ecs/state.hpp"
#include "engine/ecs/system.hpp"
#include "engine/ecs/time.hpp"
#include "engine/ecs/world.hpp"
