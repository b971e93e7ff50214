# Two commands do everything on a fresh Debian 12 machine:
#   make run    builds (optimised) and starts the program on a demo BBS directory
#   make test   installs what is missing, builds, runs every test
PREFIX ?= /usr/local
DESTDIR ?=
BUILD ?= build
GENERATOR := -G Ninja
PACKAGES := cmake ninja-build g++ pkg-config libgtest-dev libvterm-dev dpkg-dev file
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_SECONDS ?= 60
# One version of clang-format: another may lay out the same code otherwise.
CLANG_FORMAT := clang-format-14
FORMAT_PACKAGES := clang-format-14
FORMAT_FILES = $(shell find src tests bench fuzz -name '*.cc' -o -name '*.h' | sort)

.PHONY: all build run test deps install deb bench fuzz asan format format-check clean

all: build

deps:
	@missing=""; for p in $(PACKAGES) $(EXTRA_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing </dev/null; \
	  else \
	    echo "Missing packages. Run: sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/build.ninja
	cmake --build $(BUILD)

run: $(BUILD)/build.ninja
	cmake --build $(BUILD) --target varnock
	@if [ ! -d $(BUILD)/demo ]; then \
	  cp -r examples/demo $(BUILD)/demo; \
	  sed -i "s|@DEMO_DIR@|$(CURDIR)/$(BUILD)/demo/|" $(BUILD)/demo/VARNOCK.CFG; \
	fi
	cd $(BUILD)/demo && env -u VCFG ../varnock

# The tests build with warnings as errors; install and a plain build do not.
test: deps $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) -DVARNOCK_WERROR=ON
	cmake --build $(BUILD)
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

install: $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) -DVARNOCK_WERROR=OFF
	cmake --build $(BUILD) --target varnock
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of what install installs, under /usr, in $(BUILD); CPack
# needs dpkg-shlibdeps (dpkg-dev) and file for its Depends.
deb: deps $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) -DVARNOCK_WERROR=OFF
	cmake --build $(BUILD) --target varnock
	cd $(BUILD) && cpack -G DEB

bench: deps
	cmake -S . -B build-bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVARNOCK_TESTS=OFF
	cmake --build build-bench
	bash bench/run build-bench

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	cmake -S . -B build-asan $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DVARNOCK_SANITIZE=ON -DVARNOCK_BENCH=OFF -DVARNOCK_WERROR=ON
	cmake --build build-asan
	cd build-asan && ctest --output-on-failure -j$$(nproc)

# The targets are optimised (-O2 -g) with the sanitizers: unoptimised code
# ran them several times slower.
fuzz:
	$(MAKE) deps EXTRA_PACKAGES="$(FUZZ_PACKAGES)"
	CXX=clang++ cmake -S . -B build-fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOCK_FUZZ=ON -DVARNOCK_TESTS=OFF -DVARNOCK_BENCH=OFF -DVARNOCK_WERROR=ON
	cmake --build build-fuzz
	bash fuzz/run build-fuzz $(FUZZ_SECONDS)

# The C++ sources in the style of .clang-format: format rewrites them in
# place, format-check lists those it would change and fails if there are any.
format:
	@$(MAKE) --no-print-directory deps EXTRA_PACKAGES="$(FORMAT_PACKAGES)"
	$(CLANG_FORMAT) --style=file -i $(FORMAT_FILES)

format-check:
	@$(MAKE) --no-print-directory deps EXTRA_PACKAGES="$(FORMAT_PACKAGES)"
	@unformatted=$$(for f in $(FORMAT_FILES); do \
	  $(CLANG_FORMAT) --style=file "$$f" | cmp -s "$$f" - || echo "$$f"; \
	done); \
	if [ -n "$$unformatted" ]; then \
	  echo "Not formatted as .clang-format says (make format rewrites them):"; \
	  echo "$$unformatted"; exit 1; \
	fi

clean:
	rm -rf $(BUILD) build-bench build-fuzz build-asan
