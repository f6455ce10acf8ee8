# The README's commands. `make run` and `make test` do all set-up on a fresh Debian machine.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
HEADLESS_ENV = SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy

.PHONY: deps configure build run test check bench clean

deps:
	@bash scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRUMMO_WERROR=ON $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The game against brummo-server on loopback, which stops when the game exits.
run: build
	@bash scripts/run.sh $(BUILD) $(ARGS)

test: build
	cd $(BUILD) && $(HEADLESS_ENV) ctest -j $(JOBS) --output-on-failure --timeout 300

# The tests, then the whole suite again built with the address, undefined-behaviour and leak checkers
# (-O1 without full debug information keeps that build short); any report fails the run. Its processes
# are a few times slower, hence the longer limit per test.
SANITIZE_BUILD ?= $(BUILD)-sanitize
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:strict_string_checks=1:check_initialization_order=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 LSAN_OPTIONS=report_objects=1

check: test
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Sanitize "-DCMAKE_C_FLAGS_SANITIZE=-O1 -g1" \
		"-DCMAKE_CXX_FLAGS_SANITIZE=-O1 -g1" -DBRUMMO_WERROR=ON -DBRUMMO_SANITIZE=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(HEADLESS_ENV) $(SANITIZE_ENV) ctest -j $(JOBS) --output-on-failure --timeout 900

bench: deps
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRUMMO_BENCH=ON -DBRUMMO_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@$(HEADLESS_ENV) bash scripts/bench.sh $(BUILD)-bench

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(SANITIZE_BUILD)
