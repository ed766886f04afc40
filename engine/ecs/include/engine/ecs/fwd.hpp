// What a header needs to declare systems, plugins and components against the framework: the small value
// types in full (entities, schedule labels, clocks, results) and the rest declared only. Sources that call
// into the framework include "engine/ecs/ecs.hpp".
#pragma once

#include "engine/core/result.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/label.hpp"
#include "engine/ecs/time.hpp"

namespace engine {

class World;
class App;
class Plugin;
class Commands;
class EntityCommands;
class Config;
struct ComponentFns;
struct Parent;
struct Children;

template <class T>
class Mut;
template <class T>
class Ref;
template <class T>
class Res;
template <class T>
class OptionRes;
template <class T>
class ResMut;
template <class T>
class OptionResMut;
template <class T>
class MainThreadRes;
template <class T>
class MainThreadResMut;
template <class T>
class Local;

template <class... Terms>
class Query;
template <class T>
struct With;
template <class T>
struct Without;
template <class T>
struct Added;
template <class T>
struct Changed;
template <class Term>
struct Option;

template <class M>
class MessageReader;
template <class M>
class MessageWriter;
template <class E>
class Observed;

template <class T>
struct ComponentAdded;
template <class T>
struct ComponentInserted;
template <class T>
struct ComponentRemoved;

template <StateValue S>
class State;
template <StateValue S>
class NextState;

}  // namespace engine
