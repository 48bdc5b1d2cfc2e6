# The commands every user and CI need.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all run test test-debug test-sanitize test-tsan bench install deps clean

all: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@bash scripts/install-deps.sh

# Only the program, and quietly: the build shows nothing but its warnings and errors.
run: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target quorvane >/dev/null
	@./$(BUILD)/quorvane $(ARGS) $(if $(FILE),$(FILE),samples/torus.3ds)

# Both runs go on past failures; the last line sums up everything they ran,
# and the exit code fails when a test did.
test: all
	@rm -f $(BUILD)/Testing/make-test-*.log
	-cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -O Testing/make-test-all.log
	# The render tests once more on the four-pixel loops, which machines
	# without AVX2 run.
	-cd $(BUILD) && QUORVANE_NO_AVX2=1 ctest -O Testing/make-test-no-avx2.log --output-on-failure -j $(JOBS) -L '^render$$'
	@bash scripts/test-summary.sh "full suite=$(BUILD)/Testing/make-test-all.log" \
	  "no-AVX2 rerun=$(BUILD)/Testing/make-test-no-avx2.log"

# A Debug (-O0) build, where nothing is inlined that is not forced to be:
# the render tests (the golden frames among them) and the end-to-end runs,
# which sweep every draw mode, on the eight-pixel loops (AVX2 on). A Lanes8
# value that crosses a function without the avx2 target crashes here.
test-debug: deps
	cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_BENCH=OFF >/dev/null
	cmake --build build-debug -j $(JOBS)
	cd build-debug && env -u QUORVANE_NO_AVX2 ctest --output-on-failure -j $(JOBS) -L '^(render|e2e)$$'

# The leak check is on by default; ASAN_OPTIONS is left unset so that the GUI
# tests, which host SDL, GTK and D-Bus in their process, can turn it off for
# themselves (an ASAN_OPTIONS from the environment would win).
test-sanitize: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE=ON -DQUORVANE_BENCH=OFF >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The band-worker tests under ThreadSanitizer: the threaded frame of every
# banded draw mode must be race-free.
test-tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TSAN=ON -DQUORVANE_BENCH=OFF >/dev/null
	cmake --build build-tsan -j $(JOBS) --target render_tests
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -R '^BandThreads\.' -j $(JOBS)

bench: all
	bash bench/run.sh $(BUILD)

# The program, its launcher, icon and MIME type under PREFIX (DESTDIR for packages).
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD) build-debug build-asan build-tsan
