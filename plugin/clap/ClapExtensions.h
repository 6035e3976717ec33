#pragma once

// The CLAP extensions that Debian's CLAP headers lack, declared from the CLAP ABI
// (they are the same in CLAP 1.1.6 and 1.2.7). Every function takes the plug-in or
// the host first and follows the platform's C calling convention, CLAP_ABI.

#include <clap/host.h>
#include <clap/plugin.h>
#include <clap/string-sizes.h>

#include <cstdint>

extern "C"
{
    // The tail after the input falls silent, in samples; INT32_MAX or more means infinite.
    static constexpr char CLAP_EXT_TAIL[] = "clap.tail";

    struct clap_plugin_tail
    {
        uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);
    };

    struct clap_host_tail
    {
        void(CLAP_ABI* changed)(const clap_host_t* host); // [audio-thread]
    };

    // Whether the plug-in must render in real time, and the host's rendering mode.
    static constexpr char CLAP_EXT_RENDER[] = "clap.render";

    typedef int32_t clap_plugin_render_mode;
    enum
    {
        CLAP_RENDER_REALTIME = 0,
        CLAP_RENDER_OFFLINE = 1,
    };

    struct clap_plugin_render
    {
        bool(CLAP_ABI* has_hard_realtime_requirement)(const clap_plugin_t* plugin);
        bool(CLAP_ABI* set)(const clap_plugin_t* plugin, clap_plugin_render_mode mode);
    };

    // Names of the notes that a plug-in treats specially.
    static constexpr char CLAP_EXT_NOTE_NAME[] = "clap.note-name";

    struct clap_note_name
    {
        char name[CLAP_NAME_SIZE];
        int16_t port;    // -1 for every port
        int16_t key;     // -1 for every key
        int16_t channel; // -1 for every channel
    };

    struct clap_plugin_note_name
    {
        uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
        bool(CLAP_ABI* get)(const clap_plugin_t* plugin, uint32_t index, clap_note_name* note_name);
    };

    struct clap_host_note_name
    {
        void(CLAP_ABI* changed)(const clap_host_t* host);
    };

    // What a host tells about the track that holds the plug-in. CLAP 1.2 made the draft
    // stable under a new id; hosts of CLAP 1.1 still ask for the draft's.
    static constexpr char CLAP_EXT_TRACK_INFO[] = "clap.track-info/1";
    static constexpr char CLAP_EXT_TRACK_INFO_COMPAT[] = "clap.track-info.draft/1";

    struct clap_color
    {
        uint8_t alpha, red, green, blue;
    };

    enum
    {
        CLAP_TRACK_INFO_HAS_TRACK_NAME = 1 << 0,
        CLAP_TRACK_INFO_HAS_TRACK_COLOR = 1 << 1,
        CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL = 1 << 2,
        CLAP_TRACK_INFO_IS_FOR_RETURN_TRACK = 1 << 3,
        CLAP_TRACK_INFO_IS_FOR_BUS = 1 << 4,
        CLAP_TRACK_INFO_IS_FOR_MASTER = 1 << 5,
    };

    struct clap_track_info
    {
        uint64_t flags;
        char name[CLAP_NAME_SIZE];
        clap_color color;
        int32_t audio_channel_count;
        const char* audio_port_type;
    };

    struct clap_plugin_track_info
    {
        void(CLAP_ABI* changed)(const clap_plugin_t* plugin);
    };

    struct clap_host_track_info
    {
        bool(CLAP_ABI* get)(const clap_host_t* host, clap_track_info* info);
    };

    // File descriptors that the host watches for the plug-in on its main thread (Linux).
    static constexpr char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

    typedef uint32_t clap_posix_fd_flags_t;
    enum
    {
        CLAP_POSIX_FD_READ = 1 << 0,
        CLAP_POSIX_FD_WRITE = 1 << 1,
        CLAP_POSIX_FD_ERROR = 1 << 2,
    };

    struct clap_plugin_posix_fd_support
    {
        void(CLAP_ABI* on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
    };

    struct clap_host_posix_fd_support
    {
        bool(CLAP_ABI* register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
        bool(CLAP_ABI* modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
        bool(CLAP_ABI* unregister_fd)(const clap_host_t* host, int fd);
    };

    // The host's log.
    static constexpr char CLAP_EXT_LOG[] = "clap.log";

    typedef int32_t clap_log_severity;
    enum
    {
        CLAP_LOG_DEBUG = 0,
        CLAP_LOG_INFO = 1,
        CLAP_LOG_WARNING = 2,
        CLAP_LOG_ERROR = 3,
        CLAP_LOG_FATAL = 4,
        CLAP_LOG_HOST_MISBEHAVING = 5,
        CLAP_LOG_PLUGIN_MISBEHAVING = 6,
    };

    struct clap_host_log
    {
        void(CLAP_ABI* log)(const clap_host_t* host, clap_log_severity severity, const char* msg);
    };
}
