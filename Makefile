# The two commands a player or a developer needs:
#   make play   set up (installing missing packages) and start the game
#   make test   set up and run the whole test suite
# and for the browser:
#   make web        build the web version into build-web/
#   make play-web   build it and serve it on 127.0.0.1 (the address is printed)
BUILD ?= build
ASAN_BUILD ?= build-asan
WEB_BUILD ?= build-web
WEB_PORT ?= 8080
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all setup build play test test-fast test-asan check-web web play-web test-web bench clean

all: build

setup:
	@bash tools/setup.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

play: build
	./$(BUILD)/quillmoor

# Warnings are errors here, as in CI; the sanitizer build runs the same suite.
test: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMOOR_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-asan
	bash tools/check-web.sh

test-asan: setup
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUILLMOOR_SANITIZE=ON -DQUILLMOOR_WERROR=ON -DQUILLMOOR_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The web build and its browser tests (tools/check-web.sh does both).
check-web: setup
	bash tools/check-web.sh

web: setup
	WEB_BUILD=$(WEB_BUILD) JOBS=$(JOBS) bash tools/check-web.sh --build-only

play-web: web
	node tests/web/serve.mjs $(WEB_BUILD) $(WEB_PORT)

test-web: check-web

bench: build
	@for b in $(BUILD)/*_bench; do echo "== $$b"; $$b --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WEB_BUILD)
