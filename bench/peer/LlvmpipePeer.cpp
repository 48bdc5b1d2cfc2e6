// The frames of draw modes 1, 2 and 5 drawn by OpenGL instead of by our
// fillers: a peer to time our renderer against. The object, the fitting, the
// light table and the texture are the program's own (start-up as the program
// runs it); OpenGL 3.3 core through a surfaceless EGL display draws them into
// an offscreen framebuffer of the render area's size, rotating as the
// program's frame loop rotates, one face colour (mode 1), one colour per
// corner interpolated (mode 2) or the texture at the corners' texel
// coordinates (mode 5), depth-tested. The vertex shader does what our frame
// preparation does each frame: the turn and zoom, the centre, rounding to
// whole pixels, and the light-table look-up from the turned normal.
//
//   quorvane_llvmpipe_peer [--mode 1|2|5] [--frames N] [--size WxH]
//                          [--png FILE] [--ours FILE] MESH
//
// Prints the frames per second over N frames (after a few untimed ones),
// each frame cleared, drawn and finished (glFinish). --png saves the first
// frame read back, --ours the program's own frame of the same turn, and the
// count of pixels in which the two differ is printed with them. Mesa's
// software rasteriser is asked for (GALLIUM_DRIVER=llvmpipe unless set);
// LP_NUM_THREADS sets its thread count. Freed memory is kept in the process
// (see main). Exit code 3: no usable OpenGL.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/Buffers.h"
#include "mesh/SceneMesh.h"
#include "panel/ButtonTable.h"
#include "render/RenderFrame.h"
#include "app/FrameLoop.h"
#include "platform/Platform.h"
#include "platform/PlatformBackend.h"

using namespace quorvane;

namespace {

constexpr int NoOpenGl = 3;
constexpr int WarmUpFrames = 5;

struct Options {
    int Mode = 2;
    long Frames = 500;
    int Width = 1120;  // the render area of a 1520 x 1010 screen
    int Height = 910;
    std::string Png;
    std::string Ours;
    std::string Mesh;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--mode" && hasValue) {
            options.Mode = std::atoi(argv[++i]);
        } else if (arg == "--frames" && hasValue) {
            options.Frames = std::atol(argv[++i]);
        } else if (arg == "--size" && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &options.Width, &options.Height) != 2) {
                return false;
            }
        } else if (arg == "--png" && hasValue) {
            options.Png = argv[++i];
        } else if (arg == "--ours" && hasValue) {
            options.Ours = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && options.Mesh.empty()) {
            options.Mesh = arg;
        } else {
            return false;
        }
    }
    // The screen is the render area with the panel beside it and the strip
    // below, within the sizes the layout is made for.
    return !options.Mesh.empty() && (options.Mode == 1 || options.Mode == 2 || options.Mode == 5) &&
           options.Frames > 0 && options.Width >= 16 && options.Height >= 16 && options.Width <= 16384 - PanelWidth &&
           options.Height <= 16384 - 100;
}

// ---------------------------------------------------------------------------
// The OpenGL context: surfaceless, no window and no display server.

struct GlContext {
    EGLDisplay Display = EGL_NO_DISPLAY;
    EGLContext Context = EGL_NO_CONTEXT;
};

bool HasExtension(const char* list, const char* name) {
    if (list == nullptr) {
        return false;
    }
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + length, name)) {
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0')) {
            return true;
        }
    }
    return false;
}

bool StartGl(GlContext& gl) {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        std::fprintf(stderr, "quorvane_llvmpipe_peer: EGL has no surfaceless platform\n");
        return false;
    }
    gl.Display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (gl.Display == EGL_NO_DISPLAY || !eglInitialize(gl.Display, &major, &minor)) {
        std::fprintf(stderr, "quorvane_llvmpipe_peer: no surfaceless EGL display\n");
        return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        std::fprintf(stderr, "quorvane_llvmpipe_peer: EGL offers no desktop OpenGL\n");
        return false;
    }
    // A configuration without a window: the surfaceless display offers
    // pbuffer ones only, and the drawing goes to a framebuffer object anyway.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(gl.Display, configAttributes, &config, 1, &configs) || configs < 1) {
        std::fprintf(stderr, "quorvane_llvmpipe_peer: no EGL configuration for OpenGL\n");
        return false;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    gl.Context = eglCreateContext(gl.Display, config, EGL_NO_CONTEXT, contextAttributes);
    if (gl.Context == EGL_NO_CONTEXT || !eglMakeCurrent(gl.Display, EGL_NO_SURFACE, EGL_NO_SURFACE, gl.Context)) {
        std::fprintf(stderr, "quorvane_llvmpipe_peer: no OpenGL 3.3 core context without a surface\n");
        return false;
    }
    return true;
}

void StopGl(GlContext& gl) {
    if (gl.Display != EGL_NO_DISPLAY) {
        eglMakeCurrent(gl.Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (gl.Context != EGL_NO_CONTEXT) {
            eglDestroyContext(gl.Display, gl.Context);
        }
        eglTerminate(gl.Display);
    }
}

// ---------------------------------------------------------------------------
// Shaders. Screen points as our frame preparation makes them: the point
// times the turn and zoom, plus the centre, each coordinate rounded to the
// nearest whole number (ties to even); x right and y down from the top-left
// corner, z the depth (smaller is nearer). The light-table colour is the
// entry at the turned normal's x and y mapped to x 255 + 255, held inside
// the table.

const char* const VertexShader = R"(#version 330 core
layout(location = 0) in vec3 point;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texel;
uniform mat3 scaled;
uniform mat3 rotation;
uniform vec2 centre;
uniform vec2 area;
uniform sampler2D lights;
#if FLAT
flat out vec4 colour;
#elif TEXTURED
out vec2 place;
#else
out vec4 colour;
#endif
void main() {
    vec3 screen = roundEven(scaled * point + vec3(centre, 0.0));
    gl_Position = vec4(screen.x * 2.0 / area.x - 1.0, 1.0 - screen.y * 2.0 / area.y, screen.z / 32768.0, 1.0);
#if TEXTURED
    place = texel / 512.0;
#else
    vec3 turned = rotation * normal;
    ivec2 entry = clamp(ivec2(roundEven(turned.xy * 255.0 + 255.0)), ivec2(0), ivec2(511));
    colour = texelFetch(lights, entry, 0);
#endif
}
)";

const char* const FragmentShader = R"(#version 330 core
uniform sampler2D image;
#if FLAT
flat in vec4 colour;
#elif TEXTURED
in vec2 place;
#else
in vec4 colour;
#endif
out vec4 pixel;
void main() {
#if TEXTURED
    pixel = texture(image, place);
#else
    pixel = colour;
#endif
}
)";

GLuint CompileShader(GLenum kind, const char* defines, const char* source) {
    // The defines go after the #version line, which must come first.
    const char* newline = std::strchr(source, '\n');
    const std::string version(source, newline + 1);
    const std::string text = version + defines + (newline + 1);
    const char* texts[] = {text.c_str()};
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, texts, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "quorvane_llvmpipe_peer: shader: %s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint LinkProgram(int mode) {
    const char* defines = mode == 1 ? "#define FLAT 1\n#define TEXTURED 0\n"
                          : mode == 5 ? "#define FLAT 0\n#define TEXTURED 1\n"
                                      : "#define FLAT 0\n#define TEXTURED 0\n";
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, defines, VertexShader);
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, defines, FragmentShader);
    if (vertex == 0 || fragment == 0) {
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        std::fprintf(stderr, "quorvane_llvmpipe_peer: the shaders do not link\n");
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// ---------------------------------------------------------------------------
// The object as vertex and index arrays, made once: the per-frame work is
// the shaders'.

struct PeerVertex {
    Vec3 point;
    Vec3 normal;  // mode 1: the face's mean normal, at its last corner
    float u, v;   // texel coordinates
};

struct PeerMesh {
    std::vector<PeerVertex> Vertices;
    std::vector<uint32_t> Indices;
};

PeerVertex VertexOf(uint32_t i) {
    const TexCoord t = SceneMesh.TexCoords[i];
    return PeerVertex{SceneMesh.Vertices[i], SceneMesh.VertexNormals[i], static_cast<float>(t.u),
                      static_cast<float>(t.v)};
}

bool InsideTexture(uint32_t i) {
    const TexCoord t = SceneMesh.TexCoords[i];
    return t.u >= 0 && t.u < MapSize && t.v >= 0 && t.v < MapSize;
}

// The faces our dispatch draws in mode: those that name known vertices, in
// stored order; in mode 5 only those whose texel coordinates lie inside the
// texture, as our textured filler draws no other. In mode 1 every face's
// last corner (OpenGL's provoking vertex, whose flat colour the face takes)
// carries the face's mean normal: a corner that no earlier face took for
// its own becomes the last by turning the face (its winding kept), and a
// face whose three corners are all taken gets a copy of one of them.
PeerMesh MakePeerMesh(int mode) {
    PeerMesh mesh;
    const uint32_t count = SceneMesh.VertexCount;
    for (uint32_t i = 0; i < count; ++i) {
        mesh.Vertices.push_back(VertexOf(i));
    }
    std::vector<bool> taken(count, false);
    for (uint32_t face = 0; face < SceneMesh.FaceCount; ++face) {
        uint32_t corner[3];
        bool known = true;
        for (int k = 0; k < 3; ++k) {
            corner[k] = SceneMesh.Faces[face].Corner[k];
            known = known && corner[k] < count;
        }
        if (!known || (mode == 5 && !(InsideTexture(corner[0]) && InsideTexture(corner[1]) && InsideTexture(corner[2])))) {
            continue;
        }
        if (mode == 1) {
            const Vec3* n = SceneMesh.VertexNormals;
            const Vec3 mean{(n[corner[0]].x + n[corner[1]].x + n[corner[2]].x) / 3,
                            (n[corner[0]].y + n[corner[1]].y + n[corner[2]].y) / 3,
                            (n[corner[0]].z + n[corner[1]].z + n[corner[2]].z) / 3};
            int free = -1;
            for (int k = 2; k >= 0 && free < 0; --k) {
                free = taken[corner[k]] ? -1 : k;
            }
            uint32_t last;
            if (free >= 0) {
                last = corner[free];
                taken[last] = true;
                const uint32_t turned[3] = {corner[(free + 1) % 3], corner[(free + 2) % 3], corner[free]};
                std::memcpy(corner, turned, sizeof corner);
            } else {
                last = static_cast<uint32_t>(mesh.Vertices.size());
                mesh.Vertices.push_back(VertexOf(corner[2]));
                corner[2] = last;
            }
            mesh.Vertices[last].normal = mean;
        }
        mesh.Indices.insert(mesh.Indices.end(), corner, corner + 3);
    }
    return mesh;
}

// A 512 x 512 table of our pixels (blue in the low byte) as an RGBA texture
// on unit, read texel by texel.
GLuint UploadTable(const uint32_t* table, GLenum unit) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, MapSize, MapSize, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, table);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Our texel index wraps round the table.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return texture;
}

// The turn of the program's frame at its current angles, as RenderFrame
// makes it: sines and cosines in extended precision, each rounded to a float.
Mat3 FrameRotation() {
    const auto sineCosine = [](int32_t angle, float& sine, float& cosine) {
        const long double radians = static_cast<long double>(angle) * static_cast<long double>(AngleStep);
        sine = static_cast<float>(std::sin(radians));
        cosine = static_cast<float>(std::cos(radians));
    };
    float sinX, cosX, sinY, cosY, sinZ, cosZ;
    sineCosine(View.AngleZ, sinZ, cosZ);
    sineCosine(View.AngleY, sinY, cosY);
    sineCosine(View.AngleX, sinX, cosX);
    return BuildRotationMatrix(sinX, cosX, sinY, cosY, sinZ, cosZ);
}

struct PeerScene {
    GLuint Program = 0;
    GLint Scaled = -1;
    GLint Rotation = -1;
    GLsizei IndexCount = 0;
};

// One frame at the program's current angles: cleared, drawn, finished.
void DrawPeerFrame(const PeerScene& scene) {
    const Mat3 rotation = FrameRotation();
    Mat3 scaled = rotation;
    ScaleMatrix(scaled, View.Zoom);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Our rows are the images of the axes, which are GLSL's columns.
    glUniformMatrix3fv(scene.Scaled, 1, GL_FALSE, scaled.m);
    glUniformMatrix3fv(scene.Rotation, 1, GL_FALSE, rotation.m);
    glDrawElements(GL_TRIANGLES, scene.IndexCount, GL_UNSIGNED_INT, nullptr);
    glFinish();
}

// The framebuffer read back as our pixels, top row first.
std::vector<uint32_t> ReadFrame(int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    std::vector<uint32_t> flipped(pixels.size());
    for (int y = 0; y < height; ++y) {
        std::memcpy(flipped.data() + static_cast<size_t>(y) * width,
                    pixels.data() + static_cast<size_t>(height - 1 - y) * width, static_cast<size_t>(width) * 4);
    }
    for (uint32_t& pixel : flipped) {
        pixel &= 0x00FFFFFFu;
    }
    return flipped;
}

// Saves the first frame (and ours of the same turn) as asked; false when a
// file cannot be written.
bool SavePictures(const Options& options) {
    const std::vector<uint32_t> peer = ReadFrame(options.Width, options.Height);
    bool saved = true;
    if (!options.Png.empty()) {
        saved = WritePng(options.Png.c_str(), peer.data(), options.Width, options.Height) && saved;
    }
    if (!options.Ours.empty()) {
        RenderFrame(FrameSettings());
        const size_t count = static_cast<size_t>(Layout.RenderWidth) * Layout.RenderHeight;
        // Interpolation in floats against our fixed point moves many colours
        // by one or two: the count of larger differences tells more.
        size_t differ = 0, far = 0;
        for (size_t i = 0; i < count; ++i) {
            const uint32_t ours = Layout.FrameBuffer[i];
            int most = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                most = std::max(most, std::abs(static_cast<int>((ours >> shift) & 255) -
                                               static_cast<int>((peer[i] >> shift) & 255)));
            }
            differ += most > 0;
            far += most > 4;
        }
        std::printf("# pixels that differ from ours: %zu of %zu, by more than 4 in a colour: %zu\n", differ, count,
                    far);
        saved = WritePng(options.Ours.c_str(), Layout.FrameBuffer, Layout.RenderWidth, Layout.RenderHeight) && saved;
    }
    if (!saved) {
        std::fprintf(stderr, "quorvane_llvmpipe_peer: cannot write the pictures\n");
    }
    return saved;
}

int RunPeer(const Options& options) {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const char* threads = std::getenv("LP_NUM_THREADS");

    // The offscreen framebuffer: our render area's pixels and a depth buffer.
    GLuint framebuffer = 0, colour = 0, depth = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, options.Width, options.Height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, options.Width, options.Height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "quorvane_llvmpipe_peer: the offscreen framebuffer is incomplete\n");
        return NoOpenGl;
    }
    glViewport(0, 0, options.Width, options.Height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);  // an equal depth fails, as in our fillers
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);

    PeerScene scene;
    scene.Program = LinkProgram(options.Mode);
    if (scene.Program == 0) {
        return NoOpenGl;
    }
    glUseProgram(scene.Program);
    scene.Scaled = glGetUniformLocation(scene.Program, "scaled");
    scene.Rotation = glGetUniformLocation(scene.Program, "rotation");
    glUniform2f(glGetUniformLocation(scene.Program, "centre"), static_cast<float>(Layout.ScreenCentre[0]),
                static_cast<float>(Layout.ScreenCentre[1]));
    glUniform2f(glGetUniformLocation(scene.Program, "area"), static_cast<float>(options.Width),
                static_cast<float>(options.Height));
    const GLuint lights = UploadTable(Maps.LightTable, GL_TEXTURE0);
    const GLuint image = UploadTable(Maps.TextureImage, GL_TEXTURE1);
    glUniform1i(glGetUniformLocation(scene.Program, "lights"), 0);
    glUniform1i(glGetUniformLocation(scene.Program, "image"), 1);

    const PeerMesh mesh = MakePeerMesh(options.Mode);
    scene.IndexCount = static_cast<GLsizei>(mesh.Indices.size());
    GLuint arrays = 0, buffers[2] = {};
    glGenVertexArrays(1, &arrays);
    glBindVertexArray(arrays);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.Vertices.size() * sizeof(PeerVertex)),
                 mesh.Vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.Indices.size() * sizeof(uint32_t)),
                 mesh.Indices.data(), GL_STATIC_DRAW);
    const auto attribute = [](GLuint location, GLint size, size_t offset) {
        glVertexAttribPointer(location, size, GL_FLOAT, GL_FALSE, sizeof(PeerVertex),
                              reinterpret_cast<const void*>(offset));
        glEnableVertexAttribArray(location);
    };
    attribute(0, 3, offsetof(PeerVertex, point));
    attribute(1, 3, offsetof(PeerVertex, normal));
    attribute(2, 2, offsetof(PeerVertex, u));
    if (glGetError() != GL_NO_ERROR) {
        std::fprintf(stderr, "quorvane_llvmpipe_peer: OpenGL refused the set-up\n");
        return NoOpenGl;
    }

    // The program's frame loop: draw at the current angles, then advance them.
    Buttons.PanelButtons[ButtonDrawMode].State = static_cast<uint8_t>(options.Mode);
    DrawPeerFrame(scene);
    if ((!options.Png.empty() || !options.Ours.empty()) && !SavePictures(options)) {
        return 1;
    }
    AdvanceRotation();
    for (int k = 1; k < WarmUpFrames; ++k) {
        DrawPeerFrame(scene);
        AdvanceRotation();
    }
    const auto start = std::chrono::steady_clock::now();
    for (long k = 0; k < options.Frames; ++k) {
        DrawPeerFrame(scene);
        AdvanceRotation();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("llvmpipe mode: %d size: %dx%d faces: %u drawn: %d frames: %ld fps: %.1f threads: %s renderer: %s\n",
                options.Mode, options.Width, options.Height, static_cast<unsigned>(SceneMesh.FaceCount),
                scene.IndexCount / 3, options.Frames, seconds > 0 ? static_cast<double>(options.Frames) / seconds : 0.0,
                threads != nullptr ? threads : "default", renderer != nullptr ? renderer : "?");

    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &arrays);
    glDeleteTextures(1, &lights);
    glDeleteTextures(1, &image);
    glDeleteProgram(scene.Program);
    glDeleteRenderbuffers(1, &colour);
    glDeleteRenderbuffers(1, &depth);
    glDeleteFramebuffers(1, &framebuffer);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: quorvane_llvmpipe_peer [--mode 1|2|5] [--frames N] [--size WxH] [--png FILE] "
                     "[--ours FILE] MESH\n");
        return 2;
    }
    // Mesa's software rasteriser, whatever else the machine offers.
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // llvmpipe allocates and frees its bins every frame; the C library's
    // default of handing freed memory back to the system at once makes it
    // fault those pages in again each frame (a fifth to a third of a
    // 64,000-face frame). Keeping the memory times the rasteriser, not that.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);

    // The program's start-up, headless, on a screen whose render area is the
    // size asked for.
    const int screenWidth = options.Width + PanelWidth;
    const int screenHeight = options.Height + 100;
    PlatformOptions platform;
    platform.Headless = true;
    platform.ScreenWidth = screenWidth;
    platform.ScreenHeight = screenHeight;
    if (!PlatformStart(platform)) {
        return 2;
    }
    if (!CreateRenderBuffers(screenWidth, screenHeight) || !PlatformCreateWindow(screenWidth, screenHeight + 30) ||
        !StartUp(options.Mesh.c_str())) {
        std::fprintf(stderr, "quorvane_llvmpipe_peer: cannot start with %s\n", options.Mesh.c_str());
        PlatformStop();
        return 1;
    }
    GlContext gl;
    const int code = StartGl(gl) ? RunPeer(options) : NoOpenGl;
    StopGl(gl);
    FreeMesh();
    PlatformStop();
    return code;
}
