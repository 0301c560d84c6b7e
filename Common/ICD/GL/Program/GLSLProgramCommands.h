// The GLSL commands the context's command implementation hands on to its
// program state, by GLApi slot: each slot's arguments go to the state's
// operation with the selector (the object kind, or the target of the
// uniform commands) in front.
#pragma once

// Turns a GLApi slot number, known at compile time, into a call of one GLSLProgramState operation.
// The selector goes first, the slot's own arguments follow unchanged, and the operation's return
// value comes back as Result. Nothing is checked or stored on the way, so errors are the
// operation's business. GLSLProgramState must already be defined where this is included, since no
// include here brings it in.
template <MUINT32 Slot, class Result, class... Args>
Result GLSLProgramState::Command(MUINT32 uiSelector, Args... a) {
    namespace s = glslot;
    // Only the branch that matches Slot is instantiated, so the arguments need to fit that one
    // operation and no test remains at run time. The uniform branches work on ranges and derive
    // the size from the distance to the first slot: glUniform3fv gives 2 + 1 = 3 components,
    // glUniformMatrix3fv gives 1 + 2 = 3 columns. This holds only while the slots of each family
    // stay consecutive and in rising order. The closing static_assert has a condition that depends
    // on Slot, so it stops the build only when an unlisted slot is really used.
    if constexpr (Slot == s::glDeleteObjectARB)
        return DeleteObject(uiSelector, a...);
    else if constexpr (Slot == s::glDeleteProgram)
        return DeleteProgram(uiSelector, a...);
    else if constexpr (Slot == s::glDeleteShader)
        return DeleteShader(uiSelector, a...);
    else if constexpr (Slot == s::glDetachShader)
        return DetachObject(uiSelector, a...);
    else if constexpr (Slot == s::glCreateShader)
        return CreateShaderObject(uiSelector, a...);
    else if constexpr (Slot == s::glShaderSource)
        return ShaderSource(uiSelector, a...);
    else if constexpr (Slot == s::glCompileShader)
        return CompileShader(uiSelector, a...);
    else if constexpr (Slot == s::glCreateProgram)
        return CreateProgramObject(uiSelector, a...);
    else if constexpr (Slot == s::glAttachShader)
        return AttachObject(uiSelector, a...);
    else if constexpr (Slot == s::glLinkProgram)
        return LinkProgramObject(uiSelector, a...);
    else if constexpr (Slot == s::glValidateProgram)
        return ValidateProgram(uiSelector, a...);
    else if constexpr (Slot >= s::glUniform1fv && Slot <= s::glUniform4fv)
        return UniformFloats(uiSelector, Slot - s::glUniform1fv + 1, a...);
    else if constexpr (Slot >= s::glUniform1iv && Slot <= s::glUniform4iv)
        return UniformInts(uiSelector, Slot - s::glUniform1iv + 1, a...);
    else if constexpr (Slot >= s::glUniformMatrix2fv && Slot <= s::glUniformMatrix4fv)
        return UniformMatrix(uiSelector, Slot - s::glUniformMatrix2fv + 2, a...);
    else if constexpr (Slot == s::glGetInfoLogARB)
        return GetInfoLog(uiSelector, a...);
    else if constexpr (Slot == s::glGetProgramInfoLog)
        return GetProgramInfoLog(uiSelector, a...);
    else if constexpr (Slot == s::glGetShaderInfoLog)
        return GetShaderInfoLog(uiSelector, a...);
    else if constexpr (Slot == s::glGetAttachedShaders)
        return GetAttachedObjects(uiSelector, a...);
    else if constexpr (Slot == s::glGetUniformLocation)
        return GetUniformLocation(uiSelector, a...);
    else if constexpr (Slot == s::glGetActiveUniform)
        return GetActiveUniform(uiSelector, a...);
    else if constexpr (Slot == s::glGetUniformfv)
        return GetUniformfv(uiSelector, a...);
    else if constexpr (Slot == s::glGetUniformiv)
        return GetUniformiv(uiSelector, a...);
    else if constexpr (Slot == s::glGetShaderSource)
        return GetShaderSource(uiSelector, a...);
    else if constexpr (Slot == s::glGetProgramiv)
        return GetProgramParameter(uiSelector, a...);
    else if constexpr (Slot == s::glGetShaderiv)
        return GetShaderParameter(uiSelector, a...);
    else if constexpr (Slot == s::glBindAttribLocation)
        return BindAttribLocation(uiSelector, a...);
    else if constexpr (Slot == s::glGetActiveAttrib)
        return GetActiveAttrib(uiSelector, a...);
    else if constexpr (Slot == s::glGetAttribLocation)
        return GetAttribLocation(uiSelector, a...);
    else
        static_assert(Slot == 0 && Slot != 0, "not a command of the GLSL program state");
}
