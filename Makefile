# The README's commands. `make run` and `make test` do all set-up on a fresh Debian machine.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
HEADLESS_ENV = SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy

.PHONY: deps configure build run test bench clean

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

bench: deps
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRUMMO_BENCH=ON >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	@$(HEADLESS_ENV) bash scripts/bench.sh $(BUILD)-bench

clean:
	rm -rf $(BUILD) $(BUILD)-bench
