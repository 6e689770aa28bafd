/*
 * Runs a libretro core without a window: it loads the shared library, feeds it a ROM and scripted
 * joypad input, and keeps the last picture, the work RAM view and the log for the caller. The
 * order is constructor, load_rom, then run_frames. While a frame runs, the core calls back for
 * input, video and settings. Those callbacks are plain functions that reach the State through the
 * global `active`, so one core can be loaded at a time.
 */
#include "retro_core.hpp"

#include <dlfcn.h>
#include <libretro.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace snes_emu {

// The environment call below casts the core's format number straight to PixelFormat, so the values
// must agree.
static_assert(static_cast<unsigned>(PixelFormat::rgb1555) == RETRO_PIXEL_FORMAT_0RGB1555);
static_assert(static_cast<unsigned>(PixelFormat::xrgb8888) == RETRO_PIXEL_FORMAT_XRGB8888);
static_assert(static_cast<unsigned>(PixelFormat::rgb565) == RETRO_PIXEL_FORMAT_RGB565);
// Input is answered by shifting with the libretro id, so bit n has to be the button with id n.
static_assert(button::b == 1 << RETRO_DEVICE_ID_JOYPAD_B &&
              button::y == 1 << RETRO_DEVICE_ID_JOYPAD_Y &&
              button::select == 1 << RETRO_DEVICE_ID_JOYPAD_SELECT &&
              button::start == 1 << RETRO_DEVICE_ID_JOYPAD_START &&
              button::up == 1 << RETRO_DEVICE_ID_JOYPAD_UP &&
              button::down == 1 << RETRO_DEVICE_ID_JOYPAD_DOWN &&
              button::left == 1 << RETRO_DEVICE_ID_JOYPAD_LEFT &&
              button::right == 1 << RETRO_DEVICE_ID_JOYPAD_RIGHT &&
              button::a == 1 << RETRO_DEVICE_ID_JOYPAD_A &&
              button::x == 1 << RETRO_DEVICE_ID_JOYPAD_X &&
              button::l == 1 << RETRO_DEVICE_ID_JOYPAD_L &&
              button::r == 1 << RETRO_DEVICE_ID_JOYPAD_R);

std::string configured_core_path() {
    return SNES_CORE_PATH;
}

namespace {

// The entry points of the libretro interface that this front end calls.
struct CoreApi {
    unsigned (*api_version)();
    void (*set_environment)(retro_environment_t);
    void (*set_video_refresh)(retro_video_refresh_t);
    void (*set_audio_sample)(retro_audio_sample_t);
    void (*set_audio_sample_batch)(retro_audio_sample_batch_t);
    void (*set_input_poll)(retro_input_poll_t);
    void (*set_input_state)(retro_input_state_t);
    void (*set_controller_port_device)(unsigned, unsigned);
    void (*init)();
    void (*deinit)();
    void (*get_system_info)(retro_system_info*);
    void (*get_system_av_info)(retro_system_av_info*);
    bool (*load_game)(const retro_game_info*);
    void (*unload_game)();
    void (*run)();
    void* (*get_memory_data)(unsigned);
    std::size_t (*get_memory_size)(unsigned);
};

// The type of the field decides how the address is called. dlsym knows no types, so each field in
// CoreApi must match the libretro declaration.
template <typename Function> void bind(void* library, const char* name, Function& function) {
    void* address = dlsym(library, name);
    if (address == nullptr) throw CoreError(std::string("the core has no entry point ") + name);
    function = reinterpret_cast<Function>(address);
}

CoreApi bind_api(void* library) {
    CoreApi api{};
    bind(library, "retro_api_version", api.api_version);
    bind(library, "retro_set_environment", api.set_environment);
    bind(library, "retro_set_video_refresh", api.set_video_refresh);
    bind(library, "retro_set_audio_sample", api.set_audio_sample);
    bind(library, "retro_set_audio_sample_batch", api.set_audio_sample_batch);
    bind(library, "retro_set_input_poll", api.set_input_poll);
    bind(library, "retro_set_input_state", api.set_input_state);
    bind(library, "retro_set_controller_port_device", api.set_controller_port_device);
    bind(library, "retro_init", api.init);
    bind(library, "retro_deinit", api.deinit);
    bind(library, "retro_get_system_info", api.get_system_info);
    bind(library, "retro_get_system_av_info", api.get_system_av_info);
    bind(library, "retro_load_game", api.load_game);
    bind(library, "retro_unload_game", api.unload_game);
    bind(library, "retro_run", api.run);
    bind(library, "retro_get_memory_data", api.get_memory_data);
    bind(library, "retro_get_memory_size", api.get_memory_size);
    return api;
}

// "Description; first|second|third" -> "first", the value a core declares as its default.
std::string default_value(const char* declaration) {
    std::string text = declaration;
    const auto values = text.find("; ");
    // A declaration without "; " gives an empty value; one without '|' gives everything after the
    // separator.
    text = values == std::string::npos ? std::string() : text.substr(values + 2);
    return text.substr(0, text.find('|'));
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw CoreError("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

// The core is handed pointers into directory, variables, rom and rom_path, so these live here, as
// long as the core does, and not in local variables.
struct RetroCore::State {
    void* library = nullptr;
    CoreApi api{};
    // The two flags record how far the start got, so the destructor undoes just the steps that
    // succeeded.
    bool initialised = false;
    bool game_loaded = false;
    PixelFormat format = PixelFormat::rgb1555; // the libretro default until the core says otherwise
    std::string directory = std::filesystem::temp_directory_path().string();
    // A map keeps its entries in place when others are added, so text handed out for one option
    // survives the declaration of another.
    std::map<std::string, std::string> variables;
    std::vector<std::uint8_t> rom;
    std::string rom_path;
    Frame frame;
    std::vector<std::string> log;
    JoypadScript joypad;
    unsigned frames_run = 0; // the frame being run while the core asks for input

    std::int16_t input(unsigned port, unsigned device, unsigned id) const;

    bool environment(unsigned command, void* data);
};

namespace {

RetroCore::State* active = nullptr; // the callbacks carry no context pointer

// Lines are cut at 1023 characters. Trailing newlines go, since each message becomes an entry of
// its own.
void log_message(enum retro_log_level, const char* format, ...) {
    if (active == nullptr) return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::string line = text;
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    active->log.push_back(line);
}

// Uses active without a null check, so active has to be set before the core learns of this
// function.
bool on_environment(unsigned command, void* data) {
    return active->environment(command, data);
}

// The pixels are converted during the call, in the format the core has set by then, so the kept
// Frame does not refer to the core's buffer. RETRO_HW_FRAME_BUFFER_VALID is a marker and not an
// address to read from.
void on_video(const void* data, unsigned width, unsigned height, std::size_t pitch) {
    // No data means "same frame as before" (GET_CAN_DUPE is answered with true).
    if (active != nullptr && data != nullptr && data != RETRO_HW_FRAME_BUFFER_VALID)
        active->frame = convert_frame(data, width, height, pitch, active->format);
}

void on_audio_sample(std::int16_t, std::int16_t) {}
// Sound is dropped, but the full count is returned to say that all of it was consumed.
std::size_t on_audio_batch(const std::int16_t*, std::size_t frames) {
    return frames;
}
// Nothing to collect here: the script is looked up when the core asks for a button.
void on_input_poll() {}
std::int16_t on_input_state(unsigned port, unsigned device, unsigned, unsigned id) {
    return active == nullptr ? 0 : active->input(port, device, id);
}

} // namespace

// Joypad 1 follows the script; every other device reports nothing held.
std::int16_t RetroCore::State::input(unsigned port, unsigned device, unsigned id) const {
    if (port != 0 || device != RETRO_DEVICE_JOYPAD) return 0;
    const std::uint16_t held = buttons_held(joypad, frames_run);
    // The core may ask for all buttons in one call; the bits of `held` already stand in libretro
    // order.
    if (id == RETRO_DEVICE_ID_JOYPAD_MASK) return static_cast<std::int16_t>(held);
    // The bound keeps the shift within the 16 bits of `held`. With right and a held (0x0180), ids
    // 7 and 8 give 1 and the others 0.
    return id < 16 ? (held >> id) & 1 : 0;
}

bool RetroCore::State::environment(unsigned command, void* data) {
    // The return value tells the core whether the call was answered, so a case that returns true
    // must have filled in what `data` points to.
    switch (command) {
    case RETRO_ENVIRONMENT_GET_CAN_DUPE:
        *static_cast<bool*>(data) = true;
        return true;
    case RETRO_ENVIRONMENT_GET_OVERSCAN:
        *static_cast<bool*>(data) = false;
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT: {
        const auto requested = *static_cast<const retro_pixel_format*>(data);
        // Checked before the cast, so `format` holds one of the three values convert_frame is
        // given; after a refusal the earlier format stays in force.
        if (requested != RETRO_PIXEL_FORMAT_0RGB1555 && requested != RETRO_PIXEL_FORMAT_XRGB8888 &&
            requested != RETRO_PIXEL_FORMAT_RGB565)
            return false;
        format = static_cast<PixelFormat>(requested);
        return true;
    }
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
    case RETRO_ENVIRONMENT_GET_CORE_ASSETS_DIRECTORY:
        *static_cast<const char**>(data) = directory.c_str();
        return true;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
        static_cast<retro_log_callback*>(data)->log = log_message;
        return true;
    case RETRO_ENVIRONMENT_SET_VARIABLES:
        // Every option keeps the default the core declares; the core relies on getting it back.
        for (auto* variable = static_cast<const retro_variable*>(data); variable->key != nullptr;
             ++variable)
            variables[variable->key] = default_value(variable->value);
        return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto* variable = static_cast<retro_variable*>(data);
        const auto found = variables.find(variable->key);
        // An option the core did not declare gets a null value together with false.
        variable->value = found == variables.end() ? nullptr : found->second.c_str();
        return found != variables.end();
    }
    // Options are set once from their defaults, so there is no change to report.
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool*>(data) = false;
        return true;
    case RETRO_ENVIRONMENT_SET_PERFORMANCE_LEVEL:
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
    case RETRO_ENVIRONMENT_SET_SUBSYSTEM_INFO:
    case RETRO_ENVIRONMENT_SET_CONTROLLER_INFO:
    case RETRO_ENVIRONMENT_SET_MEMORY_MAPS:
    case RETRO_ENVIRONMENT_SET_GEOMETRY:
    case RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO:
    case RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS:
    case RETRO_ENVIRONMENT_SET_SUPPORT_ACHIEVEMENTS:
        return true; // announcements a headless front end has no use for
    default:
        // False is the libretro answer for an unsupported call. The log entry shows which number a
        // core asked for when it misbehaves.
        log.push_back("unanswered environment call " + std::to_string(command));
        return false;
    }
}

// A missing core throws CoreUnavailable, which the game tests turn into a skip; a core that is
// there but unusable throws CoreError, which they report as a failure.
RetroCore::RetroCore(const std::string& core_path) : state_(std::make_unique<State>()) {
    if (core_path.empty())
        throw CoreUnavailable("no SNES core was found when the build was configured "
                              "(package libretro-bsnes-mercury-accuracy)");
    if (!std::filesystem::exists(core_path))
        throw CoreUnavailable("the SNES core " + core_path + " is not installed");
    if (active != nullptr) throw CoreError("another core is already loaded");

    // RTLD_NOW makes unresolved symbols fail here and not in the middle of a run. RTLD_LOCAL keeps
    // the core's symbols out of the lookups of other libraries.
    state_->library = dlopen(core_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (state_->library == nullptr) throw CoreError("cannot load " + core_path + ": " + dlerror());
    try {
        state_->api = bind_api(state_->library);
        if (state_->api.api_version() != RETRO_API_VERSION)
            throw CoreError("the core speaks another libretro API version");
    } catch (...) {
        // The destructor does not run when a constructor throws, so the library is closed by hand.
        // At this point active is not set and needs no reset.
        dlclose(state_->library);
        throw;
    }

    // Must come before set_environment: cores may make environment calls from inside it, and
    // on_environment uses active at once.
    active = state_.get();
    const CoreApi& api = state_->api;
    // libretro wants the environment callback before retro_init, because init may already ask for
    // directories or the log.
    api.set_environment(on_environment);
    api.init();
    state_->initialised = true;
    api.set_video_refresh(on_video);
    api.set_audio_sample(on_audio_sample);
    api.set_audio_sample_batch(on_audio_batch);
    api.set_input_poll(on_input_poll);
    api.set_input_state(on_input_state);
}

RetroCore::~RetroCore() {
    // Takes things down in reverse order. The library is closed after unload_game and deinit,
    // which are code inside it, and active is cleared last so that callbacks made during the
    // shutdown still find their State.
    if (state_->game_loaded) state_->api.unload_game();
    if (state_->initialised) state_->api.deinit();
    if (state_->library != nullptr) dlclose(state_->library);
    if (active == state_.get()) active = nullptr;
}

void RetroCore::load_rom(const std::string& path) {
    std::vector<std::uint8_t> rom = read_file(path);
    // ROM data comes in multiples of 1024 bytes, so a rest of 512 means a copier header in front.
    // A file of 262656 bytes loses its first 512 and leaves 262144.
    if (rom.size() % 1024 == 512) rom.erase(rom.begin(), rom.begin() + 512);
    state_->rom = std::move(rom);
    state_->rom_path = path;

    // Points into the State members filled just above, so the data stays valid after this function
    // returns.
    const retro_game_info game{state_->rom_path.c_str(), state_->rom.data(), state_->rom.size(),
                               nullptr};
    if (!state_->api.load_game(&game)) throw CoreError("the core refused the ROM " + path);
    // Set after the core has accepted the ROM, so the destructor does not unload a game that was
    // refused.
    state_->game_loaded = true;
    state_->frames_run = 0;
    state_->api.set_controller_port_device(0, RETRO_DEVICE_JOYPAD);
    // Front ends ask for the video geometry after loading; the core announces its pixel
    // format only then.
    retro_system_av_info geometry{};
    state_->api.get_system_av_info(&geometry);
}

// Frame numbers in the script count from the loading of the ROM, not from this call. A script set
// in mid-run applies from the next frame on.
void RetroCore::set_joypad_script(JoypadScript script) {
    state_->joypad = std::move(script);
}

void RetroCore::run_frames(unsigned count) {
    for (unsigned n = 0; n < count; ++n) {
        state_->api.run();
        // Counted after the run, so while the core asks for input the number is that of the
        // current frame: 0 during the first. Counting before it would shift the whole script by
        // one frame.
        ++state_->frames_run;
    }
}

unsigned RetroCore::frames_run() const {
    return state_->frames_run;
}

// A view into the core's own memory and not a copy: its contents change as frames run, and it must
// not be used after the RetroCore is gone. It is empty when the core offers no such memory.
std::span<const std::uint8_t> RetroCore::work_ram() const {
    const auto* data =
        static_cast<const std::uint8_t*>(state_->api.get_memory_data(RETRO_MEMORY_SYSTEM_RAM));
    if (data == nullptr) return {};
    return {data, state_->api.get_memory_size(RETRO_MEMORY_SYSTEM_RAM)};
}

// The next picture from the core replaces what this reference shows, so copy it to keep a frame.
// When the core repeats a frame, the earlier picture stays.
const Frame& RetroCore::frame() const {
    return state_->frame;
}

// Holds the core's own messages and the environment calls left unanswered, in the order they came.
const std::vector<std::string>& RetroCore::log() const {
    return state_->log;
}

} // namespace snes_emu
