#include "batch/name_template.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "batch/file_name_rules.h"

namespace tonecast {

namespace {

std::string padded(int number, int width)
{
    char text[32];
    std::snprintf(text, sizeof text, "%0*d", width, number);
    return text;
}

}  // namespace

NameTemplate::NameTemplate()
{
    std::string unused;
    parse(default_text, *this, unused);
}

bool NameTemplate::parse(const std::string& text, NameTemplate& name, std::string& error)
{
    std::vector<Part> parts;
    std::string literal;
    const auto end_literal = [&]() {
        if (!literal.empty())
            parts.push_back(Part{Field::Literal, literal, 0});
        literal.clear();
    };
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char c = text[pos];
        if ((c == '{' || c == '}') && pos + 1 < text.size() && text[pos + 1] == c) {
            literal += c;
            ++pos;
            continue;
        }
        if (c == '}') {
            error = "stray '}' in the name template (write }} for a brace)";
            return false;
        }
        if (c != '{') {
            literal += c;
            continue;
        }
        const std::size_t close = text.find('}', pos);
        if (close == std::string::npos) {
            error = "unclosed '{' in the name template";
            return false;
        }
        Part field;
        if (!parse_field(text.substr(pos + 1, close - pos - 1), field, error))
            return false;
        end_literal();
        parts.push_back(field);
        pos = close;
    }
    end_literal();
    if (!check_parts(parts, error))
        return false;
    name.parts = std::move(parts);
    return true;
}

bool NameTemplate::parse_field(const std::string& inside, Part& part, std::string& error)
{
    static const struct {
        const char* word;
        Field field;
        bool number;
    } fields[] = {{"stem", Field::Stem, false},   {"file", Field::File, false},   {"song", Field::Song, true},
                  {"songs", Field::Songs, true},  {"title", Field::Title, false}, {"author", Field::Author, false}};

    std::string word = inside;
    const std::size_t colon = word.find(':');
    std::string format;
    if (colon != std::string::npos) {
        format = word.substr(colon + 1);
        word.resize(colon);
    }
    const auto* found =
        std::find_if(std::begin(fields), std::end(fields), [&](const auto& row) { return word == row.word; });
    if (found == std::end(fields)) {
        error = "unknown field {" + word + "} in the name template (fields: {stem} {file} {song} {songs} "
                "{title} {author})";
        return false;
    }
    int width = 0;
    if (colon != std::string::npos) {
        // "0" and one digit: a width of zero padding, for numbers only.
        if (!found->number || format.size() != 2 || format[0] != '0' || format[1] < '1' || format[1] > '9') {
            error = "bad format {" + inside +
                    "} in the name template (only {song} and {songs} take a width, as {song:02})";
            return false;
        }
        width = format[1] - '0';
    }
    part = Part{found->field, {}, width};
    return true;
}

bool NameTemplate::check_parts(const std::vector<Part>& parts, std::string& error)
{
    if (parts.empty()) {
        error = "the name template is empty";
        return false;
    }
    for (const Part& part : parts) {
        if (part.field == Field::Literal && !file_names::is_safe_literal(part.text)) {
            error = "the name template holds a character that is not safe in a file name (/ \\ < > : \" | ? * "
                    "or a control character)";
            return false;
        }
    }
    return true;
}

std::string NameTemplate::render(const NameFields& fields) const
{
    std::string stem;
    for (const Part& part : parts) {
        switch (part.field) {
        case Field::Literal: stem += part.text; break;
        case Field::Stem: stem += file_names::safe_field(fields.stem); break;
        case Field::File: stem += file_names::safe_field(fields.file); break;
        case Field::Song: stem += padded(fields.song, part.width); break;
        case Field::Songs: stem += padded(fields.songs, part.width); break;
        case Field::Title: {
            const std::string title = file_names::safe_field(fields.title);
            stem += title.empty() ? std::to_string(fields.song) : title;
            break;
        }
        case Field::Author: stem += file_names::safe_field(fields.author); break;
        }
    }
    stem = file_names::safe_stem(stem);
    return stem.empty() ? std::to_string(fields.song) : stem;
}

}  // namespace tonecast
