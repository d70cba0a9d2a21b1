# The project's commands. `make` builds everything; `make demo` runs the virtual
# board's tour; `make test` builds every configuration and runs every test;
# `make fuzz FUZZ_SECONDS=N` runs every fuzz harness for N seconds.
JOBS ?= $(shell nproc)
PRESETS := host host-sanitize aarch64-uefi
FUZZ_SECONDS ?= 60
# The short run of each harness that `make test` includes.
FUZZ_TEST_SECONDS ?= 8

.PHONY: all deps demo test $(PRESETS) host-fuzz fuzz clean

all: $(PRESETS)

# Missing Debian packages are installed first, so that a fresh machine needs
# nothing but this repository.
deps:
	@tools/install-deps

$(PRESETS): deps
	@cmake --preset $@ > /dev/null
	@cmake --build --preset $@ -j $(JOBS)

# The fuzz harnesses and only what they need (clang, libFuzzer, both sanitizers).
host-fuzz: deps
	@cmake --preset host-fuzz > /dev/null
	@cmake --build --preset host-fuzz -j $(JOBS)

demo: host
	build/host/ecsim demo

test: all host-fuzz
	ctest --preset host -j $(JOBS)
	ctest --preset host-sanitize -j $(JOBS)
	Fuzz/run-harnesses $(FUZZ_TEST_SECONDS)

fuzz: host-fuzz
	Fuzz/run-harnesses $(FUZZ_SECONDS)

clean:
	rm -rf build
