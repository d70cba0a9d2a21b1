# SPDX-License-Identifier: BSD-2-Clause-Patent
# The project's commands. `make` builds everything; `make demo` builds what the
# virtual board's tour needs and runs it; `make test` builds every
# configuration and runs every test, printing the time of each stage (wall
# clock and CPU); `make fuzz FUZZ_SECONDS=N` runs every fuzz
# harness for N seconds; `make bench` measures (figures in build/bench/);
# `make edk2 EDK2_DIR=DIR` builds the driver with EDK II's own build in the
# EDK II workspace DIR. `make test` ends with the short fuzz run and the driver
# in real EDK II firmware under QEMU (tools/run-firmware-test); when EDK2_DIR
# is set, EDK II's build runs beside the sanitizer build and the tests.
JOBS ?= $(shell nproc)
# The shipped image first: the host tests also run it under emulation.
PRESETS := aarch64-uefi host host-sanitize aarch64-uefi-qemu-virt
FUZZ_SECONDS ?= 60
# The short run of each harness that `make test` includes.
FUZZ_TEST_SECONDS ?= 8
# Each stage prints its time and notes it for `make test`'s summary.
STAGE := tools/time-stage

EDK2_DIR ?=

.PHONY: all deps demo test test-rest test-edk2-beside test-fuzz test-firmware test-edk2 bench $(PRESETS) host-fuzz fuzz edk2 clean

all: $(PRESETS)

# Missing Debian packages are installed first, so that a fresh machine needs
# nothing but this repository.
deps:
	@$(STAGE) deps tools/install-deps

$(PRESETS): deps
	@$(STAGE) "build $@" sh -c 'cmake --preset $@ > /dev/null && cmake --build --preset $@ -j $(JOBS)'

# The fuzz harnesses and only what they need (clang, libFuzzer, both sanitizers).
host-fuzz: deps
	@$(STAGE) "build $@" sh -c 'cmake --preset $@ > /dev/null && cmake --build --preset $@ -j $(JOBS)'

# Only what the tour runs: ecsim, which brings the driver's host image and
# EcTool; no test program.
demo: deps
	@$(STAGE) "build ecsim" sh -c 'cmake --preset host > /dev/null && cmake --build --preset host -j $(JOBS) --target ecsim'
	@$(STAGE) "ecsim demo" build/host/ecsim demo

# The plain host build runs the examples, their traces on both kinds of image
# and the whole differential suite; the sanitizer build runs every test.
# EDK II's build needs only the plain host build (its image checks and its
# images on the virtual board) and QEMU's virt board image: it starts as soon
# as they are built, beside everything after them, at the lowest priority, so
# that it takes a core whenever the stages here leave one idle and holds
# nothing up; its lines follow theirs. The short fuzz run and the firmware
# under QEMU run side by side: each is mostly one thread or waiting.
EDK2_LOG := build/edk2-stage.log
test:
	@$(STAGE) --reset
	@$(MAKE) --no-print-directory aarch64-uefi host aarch64-uefi-qemu-virt
	@rm -f $(EDK2_LOG); $(STAGE) "the rest, EDK II's build beside it" $(MAKE) --no-print-directory \
	  -j 2 test-edk2-beside test-rest; status=$$?; cat $(EDK2_LOG) 2> /dev/null; exit $$status
	@echo "time per stage:"
	@$(STAGE) --summary

test-rest:
	@$(MAKE) --no-print-directory host-sanitize host-fuzz
	@$(STAGE) "test host" ctest --preset host -j $(JOBS)
	@$(STAGE) "test host-sanitize" ctest --preset host-sanitize -j $(JOBS)
	@$(STAGE) "fuzz and QEMU side by side" $(MAKE) --no-print-directory -j 2 \
	  --output-sync=target test-fuzz test-firmware

test-edk2-beside:
	@nice -n 19 $(MAKE) --no-print-directory test-edk2 > $(EDK2_LOG) 2>&1

test-fuzz:
	@$(STAGE) "fuzz, $(FUZZ_TEST_SECONDS) s per harness" Fuzz/run-harnesses $(FUZZ_TEST_SECONDS)
test-firmware:
	@$(STAGE) "firmware under QEMU" tools/run-firmware-test
test-edk2:
	@if [ -n "$(EDK2_DIR)" ]; then $(STAGE) "EDK II build" tools/edk2-build "$(EDK2_DIR)" --test; \
	else echo "EDK II build: skipped (EDK2_DIR is not set)"; fi

# The four EDK II builds (CLANGDWARF and GCC, RELEASE and NOOPT) and their
# image checks; logs in build/edk2/.
edk2: deps
	@tools/edk2-build "$(EDK2_DIR)"

fuzz: host-fuzz
	Fuzz/run-harnesses $(FUZZ_SECONDS)

BENCH_DIR := build/bench
BENCHES := BusEfficiencyBench BoardSpeedBench ImageSizeBench
bench: aarch64-uefi host-fuzz
	@cmake --preset host > /dev/null
	@cmake --build --preset host -j $(JOBS) --target $(BENCHES)
	@mkdir -p $(BENCH_DIR)
	build/host/BusEfficiencyBench --out $(BENCH_DIR)
	build/host/BoardSpeedBench --out $(BENCH_DIR)
	build/host/ImageSizeBench build/aarch64-uefi/EcPlatformDxe.efi \
	  build/aarch64-uefi/EcPlatformDxe.map --out $(BENCH_DIR)
	Benchmarks/fuzz-throughput --out $(BENCH_DIR)
	@Benchmarks/summary $(BENCH_DIR)

clean:
	rm -rf build
