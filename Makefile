# The project's commands. `make` builds everything; `make demo` runs the virtual
# board's tour; `make test` builds all three configurations and runs every test.
JOBS ?= $(shell nproc)
PRESETS := host host-sanitize aarch64-uefi

.PHONY: all deps demo test $(PRESETS) clean

all: $(PRESETS)

# Missing Debian packages are installed first, so that a fresh machine needs
# nothing but this repository.
deps:
	@tools/install-deps

$(PRESETS): deps
	@cmake --preset $@ > /dev/null
	@cmake --build --preset $@ -j $(JOBS)

demo: host
	build/host/ecsim demo

test: all
	ctest --preset host -j $(JOBS)
	ctest --preset host-sanitize -j $(JOBS)

clean:
	rm -rf build
