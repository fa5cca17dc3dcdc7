# The commands a player or a developer needs:
#   make play      set up (installing missing packages) and start the game
#   make test      set up and run the whole test suite
#   make package   build the Debian package (prints where the .deb is)
# and for the browser:
#   make web        build the web version into build-web/
#   make play-web   build it and serve it on 127.0.0.1 (the address is printed)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := scene_fuzz recipe_fuzz store_fuzz journal_fuzz driver_fuzz
WEB_BUILD ?= build-web
WEB_PORT ?= 8080
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all setup build play package test test-fast test-asan check-web web play-web test-web bench fuzz screenshots clean

all: build

setup:
	@bash tools/setup.sh

# cmake needs what setup installs (sdl2, sqlite3, ...): under make -j the two
# must not run side by side, so the configure step waits for setup.
$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt | setup
	cmake --build $(BUILD) -j $(JOBS)

play: build
	./$(BUILD)/quillmoor

# The README's pictures of the desktop game, drawn again from tools/screenshots/.
screenshots: build
	python3 tools/screenshots.py --quillmoor $(BUILD)/quillmoor

# The .deb of the build (cmake/package.cmake), in $(BUILD)/.
package: build
	cd $(BUILD) && cpack -G DEB
	@echo "package: $$(ls -t $(BUILD)/quillmoor_*.deb | head -1)"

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

# Each fuzz target for FUZZ_SECONDS under libFuzzer, ASan and UBSan (clang).
# Seeds: the shipped scenes and recipes and fuzz/corpus; new inputs collect
# in $(FUZZ_BUILD)/corpus, and what fails lands in fuzz/regressions/<target>/,
# which `make test` replays from then on.
fuzz: setup
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUILLMOOR_FUZZ=ON -DQUILLMOOR_SANITIZE=ON -DQUILLMOOR_TESTS=OFF -DQUILLMOOR_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	@for t in $(FUZZ_TARGETS); do \
	  case $$t in scene_fuzz) seeds=assets/scenes;; recipe_fuzz) seeds=assets/models;; *) seeds=;; esac; \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t fuzz/corpus/$$t fuzz/regressions/$$t; \
	  echo "== $$t for $(FUZZ_SECONDS) s"; \
	  ASAN_OPTIONS=detect_leaks=1 ./$(FUZZ_BUILD)/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -max_len=65536 -print_final_stats=1 -artifact_prefix=fuzz/regressions/$$t/ \
	    $(FUZZ_BUILD)/corpus/$$t $$seeds fuzz/corpus/$$t || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(WEB_BUILD)
