#include "testbed/shaderunit/BoardUnit.h"

#include "testbed/shaderunit/WordSimulator.h"

namespace wordsim {

tb::Sim3dShaderUnit BoardUnit() {
    return [](tb::Sim3dRun& run) {
        if (run.words == nullptr) {
            run.error = "no words";
            return false;
        }
        Environment env;
        env.stage = run.vertex ? Stage::Vertex : Stage::Pixel;
        env.inputCode = [&run](uint32_t code, Pair* out) { return run.input && run.input(code, out->v); };
        env.constantRegister = [&run](uint32_t reg, Pair* out) { return run.constant && run.constant(reg, out->v); };
        WordMachine m(env);
        for (uint32_t k = 0; k < tb::Sim3dRun::kRegisters; ++k)
            if (run.preloaded[k] && !m.Preload(k, Pair{{run.preload[k][0], run.preload[k][1]}})) {
                run.error = "register " + std::to_string(k) + " cannot be filled";
                return false;
            }
        const RunResult r = m.RunWords(run.words->data(), static_cast<uint32_t>(run.words->size()));
        if (!r.ok) {
            run.error = r.error;
            return false;
        }
        for (uint32_t k = 0; k < tb::Sim3dRun::kRegisters; ++k) {
            Pair p;
            unsigned lanes = 0;
            if (!m.Register(k, &p, &lanes)) continue;
            run.reg[k][0] = p.v[0];
            run.reg[k][1] = p.v[1];
            run.written[k] = lanes;
        }
        return true;
    };
}

}  // namespace wordsim
